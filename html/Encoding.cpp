#include "html/Encoding.h"

#include "base/AsciiText.h"
#include "base/Utf8Text.h"
#include "html/HtmlScan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <optional>

namespace html {

using namespace ascii;
namespace {

constexpr std::size_t kPrescanBytes = 1024;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void AppendCodePoint(std::string& out, char32_t code) { out += utf8::Encode(std::u32string_view(&code, 1)); }

// UTF-16 as browsers decode it: a surrogate without its partner, or half a
// code unit at the end, is one U+FFFD and the rest of the text stays aligned.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) out += kReplacement;
        else AppendCodePoint(out, unit);
    }
    if (i < bytes.size()) out += kReplacement;  // half a code unit at the end
    return out;
}

constexpr std::array<std::string_view, 6> kUtf8Labels{
    "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};

constexpr std::array<std::string_view, 17> kWindows1252Labels{
    "windows-1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "iso_8859-1:1987", "iso88591", "latin1", "l1",
    "cp1252", "x-cp1252", "cp819", "ibm819", "us-ascii", "ascii", "ansi_x3.4-1968", "iso-ir-100", "csisolatin1"};

// Encodings whose bytes for "<", quotes and letters are not ASCII's, or
// which shift into other character sets mid-text, so that the markup a
// browser reads is not the markup written; and the labels that browsers map
// to the replacement encoding, which turns the whole text into one U+FFFD.
constexpr std::array<std::string_view, 12> kMarkupChangingLabels{
    "utf-7", "unicode-1-1-utf-7", "csunicode11utf7", "iso-2022-jp", "csiso2022jp", "csiso2022kr",
    "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement", "x-imap4-modified-utf7"};

template <std::size_t N>
bool Lists(const std::array<std::string_view, N>& labels, std::string_view name) {
    return std::find(labels.begin(), labels.end(), name) != labels.end();
}

// The text in any other character set iconv knows; nothing when it knows none by that name.
std::optional<std::string> ConvertByIconv(std::string_view bytes, const std::string& label) {
    iconv_t converter = iconv_open("UTF-8", label.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPos = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &inLeft, &outPos, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPos - buffer));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // A byte that is no character here (or a character cut off at the end).
        out += kReplacement;
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    return out;
}

bool IconvKnows(const std::string& label) {
    iconv_t converter = iconv_open("UTF-8", label.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(converter);
    return true;
}

// Whether a declared name is one the bytes can be read by; an unknown name declares nothing.
bool IsKnownCharset(const std::string& label) {
    if (label.empty()) return false;
    const CharsetKind kind = ClassifyCharset(label);
    return kind == CharsetKind::Utf8 || kind == CharsetKind::Windows1252 || IconvKnows(std::string(TrimHtmlBlanks(label)));
}

// The value of one Content-Type parameter starting at `pos` (just after its
// "="), and where the parameter ends (its ";" or the end).
std::pair<std::string, std::size_t> ParameterValue(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsHtmlBlank(text[pos])) ++pos;
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const std::size_t close = text.find(text[pos], pos + 1);
        const std::size_t valueEnd = close == std::string_view::npos ? text.size() : close;
        return {std::string(text.substr(pos + 1, valueEnd - pos - 1)),
                close == std::string_view::npos ? close : text.find(';', close)};
    }
    const std::size_t end = text.find(';', pos);
    std::size_t valueEnd = pos;
    while (valueEnd < text.size() && valueEnd != end && !IsHtmlBlank(text[valueEnd])) ++valueEnd;
    return {std::string(text.substr(pos, valueEnd - pos)), end};
}

std::string DecodedAttribute(std::string_view raw) { return DecodeReferences(raw, Context::AttributeValue); }

// The character set the bytes declare, by their Content-Type and else by a
// <meta>, when it is one they can be read by; empty otherwise.
std::string DeclaredCharset(std::string_view bytes, std::string_view contentType) {
    std::string label = CharsetOfContentType(contentType);
    if (label.empty()) {
        label = CharsetOfMeta(bytes);
        // A <meta> cannot make bytes it was read from UTF-16: browsers take UTF-8 then.
        if (StartsWithNoCase(TrimHtmlBlanks(label), "utf-16")) label = "utf-8";
    }
    return IsKnownCharset(label) ? label : std::string();
}

}  // namespace

ByteOrderMark SniffByteOrderMark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return ByteOrderMark::Utf8;
    if (bytes.starts_with("\xFF\xFE")) return ByteOrderMark::Utf16LittleEndian;
    if (bytes.starts_with("\xFE\xFF")) return ByteOrderMark::Utf16BigEndian;
    return ByteOrderMark::None;
}

DecodedText DecodeAsBrowser(std::string_view bytes) {
    switch (const ByteOrderMark mark = SniffByteOrderMark(bytes)) {
        case ByteOrderMark::Utf8: return {utf8::WithReplacementCharacters(bytes.substr(3)), mark};
        case ByteOrderMark::Utf16LittleEndian: return {DecodeUtf16(bytes.substr(2), false), mark};
        case ByteOrderMark::Utf16BigEndian: return {DecodeUtf16(bytes.substr(2), true), mark};
        case ByteOrderMark::None: break;
    }
    return {utf8::WithReplacementCharacters(bytes), ByteOrderMark::None};
}

CharsetKind ClassifyCharset(std::string_view label) {
    const std::string name = AsciiLower(TrimHtmlBlanks(label));
    if (Lists(kUtf8Labels, name)) return CharsetKind::Utf8;
    if (Lists(kWindows1252Labels, name)) return CharsetKind::Windows1252;
    if (Lists(kMarkupChangingLabels, name)) return CharsetKind::ChangesMarkup;
    return CharsetKind::AsciiCompatible;
}

std::string CharsetOfMetaContent(std::string_view content) {
    const std::string lower = AsciiLower(content);
    for (std::size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 7)) {
        std::size_t i = at + 7;
        while (i < lower.size() && IsHtmlBlank(lower[i])) ++i;
        if (i >= lower.size() || lower[i] != '=') continue;
        ++i;
        while (i < lower.size() && IsHtmlBlank(lower[i])) ++i;
        if (i < lower.size() && (lower[i] == '"' || lower[i] == '\'')) {
            const std::size_t close = lower.find(lower[i], i + 1);
            if (close == std::string::npos) return {};  // an unmatched quote names nothing
            return std::string(content.substr(i + 1, close - i - 1));
        }
        std::size_t end = i;
        while (end < lower.size() && !IsHtmlBlank(lower[end]) && lower[end] != ';') ++end;
        return std::string(content.substr(i, end - i));
    }
    return {};
}

std::string CharsetOfContentType(std::string_view contentType) {
    // Each parameter after the type is "name=value"; a value may be quoted and hold a ";".
    std::size_t pos = contentType.find(';');
    while (pos != std::string_view::npos) {
        const std::size_t nameStart = pos + 1;
        const std::size_t equals = contentType.find_first_of("=;", nameStart);
        if (equals == std::string_view::npos) return {};
        if (contentType[equals] == ';') {
            pos = equals;
            continue;
        }
        auto [value, end] = ParameterValue(contentType, equals + 1);
        if (EqualsNoCase(TrimHtmlBlanks(contentType.substr(nameStart, equals - nameStart)), "charset"))
            return value;
        pos = end;
    }
    return {};
}

std::string CharsetOfMeta(std::string_view bytes) {
    Scanner scanner(bytes.substr(0, kPrescanBytes));
    for (const Token* token = &scanner.Next(); token->kind != TokenKind::End; token = &scanner.Next()) {
        if (token->kind != TokenKind::StartTag || !NameIs(token->name, "meta")) continue;
        if (const auto charset = FindAttribute(*token, "charset")) return DecodedAttribute(*charset);
        const auto equiv = FindAttribute(*token, "http-equiv");
        const auto content = FindAttribute(*token, "content");
        if (equiv && content && EqualsNoCase(DecodedAttribute(*equiv), "content-type"))
            if (std::string charset = CharsetOfMetaContent(DecodedAttribute(*content)); !charset.empty())
                return charset;
    }
    return {};
}

std::string DecodeDocument(std::string_view bytes, std::string_view contentType) {
    if (SniffByteOrderMark(bytes) != ByteOrderMark::None) return DecodeAsBrowser(bytes).text;
    const std::string label = DeclaredCharset(bytes, contentType);
    if (label.empty()) return utf8::FromLegacy(bytes);  // UTF-8, else Windows-1252
    switch (ClassifyCharset(label)) {
        case CharsetKind::Utf8: return utf8::WithReplacementCharacters(bytes);
        case CharsetKind::Windows1252: return utf8::FromWindows1252(bytes);
        case CharsetKind::AsciiCompatible:
        case CharsetKind::ChangesMarkup: break;
    }
    return ConvertByIconv(bytes, std::string(TrimHtmlBlanks(label))).value_or(std::string());
}

bool IsUndeclaredWindows1252(std::string_view bytes) {
    return SniffByteOrderMark(bytes) == ByteOrderMark::None && DeclaredCharset(bytes, {}).empty() &&
           !utf8::IsValid(bytes);
}

}  // namespace html
