/*
 * Decodes a document's bytes into UTF-8 by choosing a character set in a fixed order: a byte-order
 * mark first, then the charset parameter of the Content-Type, then a <meta> found by scanning the
 * first kPrescanBytes bytes, and otherwise a sniff that keeps valid UTF-8 and reads anything else
 * as Windows-1252. Classify sorts a label into four kinds. ValueAfterCharset pulls the value after
 * "charset=" and serves both the header path and the meta content path. Labels Classify does not
 * list go to iconv, and a label iconv cannot open falls back to the sniff.
 */
#include "html/DocumentCharset.h"

#include "base/AsciiText.h"
#include "base/Utf8Text.h"
#include "html/HtmlScan.h"

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace html {
namespace {

constexpr std::size_t kPrescanBytes = 1024;
// The UTF-8 bytes of U+FFFD, appended once for each byte iconv rejects.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

enum class Charset { Undeclared, Utf8, Windows1252, Other };

// Labels browsers read as UTF-8 or as Windows-1252 (ISO-8859-1 and ASCII among them).
Charset Classify(std::string_view label)
{
    // The label is lowered but not trimmed, so a quoted value with blanks around it, such as "
    // utf-8", classifies as Other.
    const std::string name = ascii::AsciiLower(label);
    if (name.empty()) return Charset::Undeclared;
    for (std::string_view utf8Label : {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8"})
        if (name == utf8Label) return Charset::Utf8;
    for (std::string_view latinLabel : {"windows-1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591", "latin1",
                                        "l1", "cp1252", "x-cp1252", "cp819", "ibm819", "us-ascii", "ascii",
                                        "ansi_x3.4-1968", "iso-ir-100", "csisolatin1"})
        if (name == latinLabel) return Charset::Windows1252;
    return Charset::Other;
}

// The text in any other character set iconv knows; nothing when it knows none by that name.
std::optional<std::string> ConvertByIconv(std::string_view bytes, const std::string& label)
{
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
        // E2BIG only means the buffer filled; what was converted has already been appended, so the
        // loop runs again. Any other failure costs one input byte and one U+FFFD, so an invalid
        // sequence of three bytes yields up to three replacements.
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // A byte that is no character here (or a character cut off at the end).
        out += kReplacement;
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    return out;
}

std::string_view ValueAfterCharset(std::string_view text)
{
    const std::string lower = ascii::AsciiLower(text);
    // The search for "charset" runs on a lowered copy, so any letter case matches, while the value
    // is cut from the original text.
    for (std::size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 1)) {
        // Seven is the length of "charset".
        std::size_t pos = at + 7;
        while (pos < text.size() && ascii::IsHtmlBlank(text[pos])) ++pos;
        // An occurrence not followed by "=" after blanks, as in "charsets", is skipped and the
        // search moves on to the next one.
        if (pos >= text.size() || text[pos] != '=') continue;
        ++pos;
        while (pos < text.size() && ascii::IsHtmlBlank(text[pos])) ++pos;
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
            const char quote = text[pos++];
            const std::size_t end = text.find(quote, pos);
            // A quote with no closing partner takes the rest of the text.
            return text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        }
        // An unquoted value stops at ";" or a blank, so "charset=utf-8; x" gives "utf-8".
        const std::size_t end = text.find_first_of("; \t\r\n\f", pos);
        return text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    }
    return {};
}

std::string Decoded(std::string_view raw)
{
    // Attribute values pass through DecodeReferences in attribute-value context before they are
    // compared or returned.
    return DecodeReferences(raw, Context::AttributeValue);
}

}  // namespace

std::string CharsetOfContentType(std::string_view contentType)
{
    // Only text after the first ";" is searched, so a media type with no parameters names nothing.
    const std::size_t parameters = contentType.find(';');
    if (parameters == std::string_view::npos) return {};
    return std::string(ValueAfterCharset(contentType.substr(parameters + 1)));
}

std::string CharsetOfMeta(std::string_view bytes)
{
    // A <meta> starting past the first kPrescanBytes bytes, or cut by that limit, is never seen.
    Scanner scanner(bytes.substr(0, kPrescanBytes));
    for (const Token* token = &scanner.Next(); token->kind != TokenKind::End; token = &scanner.Next()) {
        if (token->kind != TokenKind::StartTag || !NameIs(token->name, "meta")) continue;
        // On one tag, a charset attribute wins over http-equiv, and the first <meta> that yields a
        // value ends the scan.
        if (const auto charset = FindAttribute(*token, "charset")) return Decoded(*charset);
        const auto equiv = FindAttribute(*token, "http-equiv");
        const auto content = FindAttribute(*token, "content");
        // A Content-Type <meta> whose content names no charset does not stop the search; later
        // tags are still tried.
        if (equiv && content && ascii::EqualsNoCase(Decoded(*equiv), "content-type")) {
            const std::string value = Decoded(*content);
            if (const std::string_view charset = ValueAfterCharset(value); !charset.empty())
                return std::string(charset);
        }
    }
    return {};
}

std::string DecodeDocument(std::string_view bytes, std::string_view contentType)
{
    // The byte-order marks are checked before any declaration, and the mark's bytes are dropped
    // from the decoded text.
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf8::WithReplacementCharacters(bytes.substr(3));
    // When iconv cannot open UTF-16, the result is an empty string rather than a fallback.
    if (bytes.starts_with("\xFF\xFE")) return ConvertByIconv(bytes.substr(2), "UTF-16LE").value_or(std::string());
    if (bytes.starts_with("\xFE\xFF")) return ConvertByIconv(bytes.substr(2), "UTF-16BE").value_or(std::string());

    std::string label = CharsetOfContentType(contentType);
    // Only an empty header label is Undeclared. An unrecognised header label counts as Other, so
    // in that case the <meta> is never consulted.
    if (Classify(label) == Charset::Undeclared) {
        label = CharsetOfMeta(bytes);
        // A <meta> cannot make bytes it was read from UTF-16: browsers take UTF-8 then.
        if (ascii::StartsWithNoCase(label, "utf-16")) label = "utf-8";
    }
    switch (Classify(label)) {
    case Charset::Utf8:
        return utf8::WithReplacementCharacters(bytes);
    case Charset::Windows1252:
        return utf8::FromWindows1252(bytes);
    case Charset::Other:
        if (auto text = ConvertByIconv(bytes, label)) return std::move(*text);
        [[fallthrough]];  // a name no one knows declares nothing
    case Charset::Undeclared:
        break;
    }
    // The sniff copies valid UTF-8 unchanged and otherwise maps every byte as Windows-1252.
    return utf8::IsValid(bytes) ? std::string(bytes) : utf8::FromWindows1252(bytes);
}

}  // namespace html
