/*
 * Decodes bytes the way browsers do and reads encoding labels. DecodeAsBrowser picks UTF-8 or
 * UTF-16 by the byte-order mark and falls back to UTF-8 without one. RepairUtf8 replaces each
 * maximal invalid UTF-8 subsequence with one U+FFFD, and DecodeUtf16 pairs surrogates and replaces
 * lone ones. ClassifyCharset sorts a trimmed, lowered label against two lists.
 * CharsetOfMetaContent finds the encoding named inside a <meta> content value.
 */
#include "html/HtmlEncoding.h"

#include "base/AsciiText.h"
#include "base/Utf8Text.h"

#include <algorithm>
#include <array>

namespace html {

using namespace ascii;
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void AppendCodePoint(std::string& out, char32_t code) { out += utf8::Encode(std::u32string_view(&code, 1)); }

// UTF-8 decoded as the Encoding standard does: every maximal invalid
// subsequence becomes one U+FFFD.
std::string RepairUtf8(std::string_view bytes) {
    // Valid input is copied whole, which skips the byte-by-byte walk.
    if (utf8::IsValid(bytes)) return std::string(bytes);
    std::string out;
    // Each U+FFFD takes three bytes where it may replace only one, so the output can grow past the
    // input's size.
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += bytes[i++];
            continue;
        }
        int needed = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        // C0, C1 and F5 to FF never begin a sequence and fall to the single-replacement branch.
        if (lead >= 0xC2 && lead <= 0xDF) needed = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            // These narrower ranges for the second byte reject overlong forms after E0 and F0,
            // surrogates after ED, and code points above U+10FFFF after F4.
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int seen = 0;
        while (seen < needed && j < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[j]);
            if (next < lower || next > upper) break;
            // Only the first continuation byte has a narrowed range; every later one may be 80 to
            // BF.
            lower = 0x80;
            upper = 0xBF;
            ++seen;
            ++j;
        }
        // Example: E2 82 41 stops at 41 with seen 1 of 2, gives one U+FFFD, and resumes at 41,
        // which is then copied as ASCII.
        if (seen == needed) out.append(bytes.substr(i, j - i));
        else out += kReplacement;
        i = j;
    }
    return out;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        // Bytes 3D 00 read little-endian give the unit 0x003D.
        return static_cast<char32_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        // A high surrogate is paired only when a full second unit follows it.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate of either half becomes one U+FFFD, and reading resumes at the next
        // unit, so the text stays aligned.
        if (unit >= 0xD800 && unit <= 0xDFFF) out += kReplacement;
        else AppendCodePoint(out, unit);
    }
    if (i < bytes.size()) out += kReplacement;  // half a code unit at the end
    return out;
}

constexpr std::array<std::string_view, 6> kUtf8Labels{
    "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};

// Encodings whose bytes for "<", quotes and letters are not ASCII's, or
// which shift into other character sets mid-text, so that the markup a
// browser reads is not the markup written; and the labels that browsers map
// to the replacement encoding, which turns the whole text into one U+FFFD.
constexpr std::array<std::string_view, 12> kMarkupChangingLabels{
    "utf-7", "unicode-1-1-utf-7", "csunicode11utf7", "iso-2022-jp", "csiso2022jp", "csiso2022kr",
    "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement", "x-imap4-modified-utf7"};

}  // namespace

DecodedText DecodeAsBrowser(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return {RepairUtf8(bytes.substr(3)), ByteOrderMark::Utf8};
    if (bytes.starts_with("\xFF\xFE")) return {DecodeUtf16(bytes.substr(2), false), ByteOrderMark::Utf16LittleEndian};
    if (bytes.starts_with("\xFE\xFF")) return {DecodeUtf16(bytes.substr(2), true), ByteOrderMark::Utf16BigEndian};
    // Without a mark, the bytes are read as UTF-8 whatever charset they declare.
    return {RepairUtf8(bytes), ByteOrderMark::None};
}

CharsetKind ClassifyCharset(std::string_view label) {
    // No label here yields CharsetKind::Windows1252; anything in neither list is AsciiCompatible.
    const std::string name = AsciiLower(TrimHtmlBlanks(label));
    if (std::find(kUtf8Labels.begin(), kUtf8Labels.end(), name) != kUtf8Labels.end()) return CharsetKind::Utf8;
    if (std::find(kMarkupChangingLabels.begin(), kMarkupChangingLabels.end(), name) != kMarkupChangingLabels.end())
        return CharsetKind::ChangesMarkup;
    return CharsetKind::AsciiCompatible;
}

std::string CharsetOfMetaContent(std::string_view contentType) {
    const std::string lower = AsciiLower(contentType);
    std::size_t at = lower.find("charset");
    while (at != std::string::npos) {
        std::size_t i = at + 7;
        while (i < lower.size() && IsHtmlBlank(lower[i])) ++i;
        if (i < lower.size() && lower[i] == '=') {
            ++i;
            while (i < lower.size() && IsHtmlBlank(lower[i])) ++i;
            if (i < lower.size() && (lower[i] == '"' || lower[i] == '\'')) {
                const std::size_t close = lower.find(lower[i], i + 1);
                if (close == std::string::npos) return {};
                // The value keeps its original letter case, so charset="UTF-8" returns "UTF-8".
                return std::string(contentType.substr(i + 1, close - i - 1));
            }
            std::size_t end = i;
            while (end < lower.size() && !IsHtmlBlank(lower[end]) && lower[end] != ';') ++end;
            return std::string(contentType.substr(i, end - i));
        }
        // An occurrence not followed by "=" is skipped, and the search resumes seven bytes on.
        at = lower.find("charset", at + 7);
    }
    return {};
}

}  // namespace html
