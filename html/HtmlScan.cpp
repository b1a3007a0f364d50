#include "html/HtmlScan.h"

#include "base/AsciiText.h"
#include "base/Utf8Text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace html {
namespace {

using ascii::IsAsciiAlpha;
using ascii::IsHtmlBlank;

bool IsAsciiAlnum(char c)
{
    return IsAsciiAlpha(c) || ascii::IsAsciiDigit(c);
}

// Elements whose content the tokenizer does not read as markup. Script and
// the like are skipped; title and textarea (and plaintext, to the page's end)
// are text with their references decoded.
constexpr std::string_view kSkippedRawText[] = {"script", "style", "xmp", "iframe", "noembed", "noframes",
                                                "noscript"};
constexpr std::string_view kShownRawText[] = {"title", "textarea", "plaintext"};

template <std::size_t N>
std::optional<std::string_view> NamedIn(std::string_view name, const std::string_view (&names)[N])
{
    for (const std::string_view known : names)
        if (NameIs(name, known)) return known;
    return std::nullopt;
}

// Where the C1 range lands when a numeric reference names it: the browser
// reads those numbers as Windows-1252. Zero keeps the number as it is.
constexpr std::array<char32_t, 32> kC1Replacements = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr char32_t kReplacementCharacter = 0xFFFD;

char32_t NumericReferenceCharacter(char32_t number)
{
    if (number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) return kReplacementCharacter;
    if (number >= 0x80 && number <= 0x9F && kC1Replacements[number - 0x80] != 0)
        return kC1Replacements[number - 0x80];
    return number;
}

// A numeric reference at raw[at] ("&#..."): appends its character and returns
// the bytes it took, or 0 when no digits follow.
std::size_t DecodeNumeric(std::string_view raw, std::size_t at, std::string& out)
{
    std::size_t i = at + 2;
    const bool hex = i < raw.size() && (raw[i] == 'x' || raw[i] == 'X');
    if (hex) ++i;
    const std::size_t digitsStart = i;
    char32_t number = 0;
    for (; i < raw.size(); ++i) {
        const int digit = hex ? ascii::HexValue(raw[i]) : ascii::IsAsciiDigit(raw[i]) ? raw[i] - '0' : -1;
        if (digit < 0) break;
        number = std::min<char32_t>(number * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    if (i == digitsStart) return 0;
    if (i < raw.size() && raw[i] == ';') ++i;
    out += utf8::Encode(std::u32string(1, NumericReferenceCharacter(number)));
    return i - at;
}

constexpr std::size_t kLongestReferenceName = 32;

// A named reference at raw[at] ("&name;"): appends its text and returns the
// bytes it took, or 0 when it is to stay as written. The longest known name
// wins; in an attribute value a name without ";" that a letter, digit or "="
// follows is no reference (old addresses hold "&copy=1" and the like).
std::size_t DecodeNamed(std::string_view raw, std::size_t at, Context context, std::string& out)
{
    const std::size_t nameStart = at + 1;
    std::size_t alnumEnd = nameStart;
    while (alnumEnd < raw.size() && IsAsciiAlnum(raw[alnumEnd])) ++alnumEnd;
    const std::size_t withSemicolon = alnumEnd - nameStart + (alnumEnd < raw.size() && raw[alnumEnd] == ';');
    for (std::size_t length = std::min(withSemicolon, kLongestReferenceName); length > 0; --length) {
        const auto text = NamedReferenceText(raw.substr(nameStart, length));
        if (!text) continue;
        const std::size_t end = nameStart + length;
        const bool closed = raw[end - 1] == ';';
        if (!closed && context == Context::AttributeValue && end < raw.size() &&
            (IsAsciiAlnum(raw[end]) || raw[end] == '='))
            return 0;
        out += *text;
        return end - at;
    }
    return 0;
}

// The length of a Unicode space character at text[at] (UTF-8), 0 for anything else.
std::size_t UnicodeSpaceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    if (byte(0) == 0xC2 && byte(1) == 0xA0) return 2;  // no-break space
    if (byte(0) == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // ogham space mark
    if (byte(0) == 0xE2 && byte(1) == 0x80 && ((byte(2) >= 0x80 && byte(2) <= 0x8A) || byte(2) == 0xAF)) return 3;
    if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // medium mathematical space
    if (byte(0) == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // ideographic space
    return 0;
}

}  // namespace

bool NameIs(std::string_view name, std::string_view lowerName)
{
    return ascii::EqualsNoCase(name, lowerName);
}

std::optional<std::string_view> FindAttribute(const Token& tag, std::string_view lowerName)
{
    for (const Attribute& attribute : tag.attributes)
        if (NameIs(attribute.name, lowerName)) return attribute.value;
    return std::nullopt;
}

bool HasClass(std::string_view classes, std::string_view className)
{
    std::string decoded;
    if (classes.find('&') != std::string_view::npos) {
        decoded = DecodeReferences(classes, Context::AttributeValue);
        classes = decoded;
    }
    std::size_t at = 0;
    while (at < classes.size()) {
        while (at < classes.size() && IsHtmlBlank(classes[at])) ++at;
        std::size_t end = at;
        while (end < classes.size() && !IsHtmlBlank(classes[end])) ++end;
        if (classes.substr(at, end - at) == className) return true;
        at = end;
    }
    return false;
}

bool IsVoidElement(std::string_view name)
{
    static constexpr std::string_view kVoid[] = {"area", "base",  "basefont", "bgsound", "br",     "col",
                                                 "embed", "frame", "hr",      "image",   "img",    "input",
                                                 "keygen", "link", "meta",    "param",   "source", "track",
                                                 "wbr"};
    return NamedIn(name, kVoid).has_value();
}

std::string DecodeReferences(std::string_view raw, Context context)
{
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        std::size_t taken = 0;
        if (amp + 1 < raw.size() && raw[amp + 1] == '#') taken = DecodeNumeric(raw, amp, out);
        else if (amp + 1 < raw.size() && IsAsciiAlnum(raw[amp + 1])) taken = DecodeNamed(raw, amp, context, out);
        if (taken == 0) {
            out.push_back('&');
            taken = 1;
        }
        i = amp + taken;
    }
    return out;
}

std::string CollapseWhiteSpace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool blankDue = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t spaceLength = IsHtmlBlank(text[i]) ? 1 : UnicodeSpaceLength(text, i);
        if (spaceLength > 0) {
            blankDue = !out.empty();
            i += spaceLength;
            continue;
        }
        if (blankDue) out.push_back(' ');
        blankDue = false;
        out.push_back(text[i++]);
    }
    return out;
}

std::string EscapeForHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The scanner

const Token& Scanner::Next()
{
    token_.attributes.clear();
    token_.name = {};
    token_.text = {};
    while (pos_ < page_.size()) {
        if (!rawTextElement_.empty()) {
            const std::size_t end = EndOfRawText(rawTextElement_);
            const std::string_view content = page_.substr(pos_, end - pos_);
            const bool shown = rawTextShown_;
            rawTextElement_ = {};
            pos_ = end;
            if (shown && !content.empty()) {
                token_.kind = TokenKind::Text;
                token_.text = content;
                return token_;
            }
            continue;
        }
        if (page_[pos_] != '<') return TextToNextLessThan();
        const char next = pos_ + 1 < page_.size() ? page_[pos_ + 1] : '\0';
        if (IsAsciiAlpha(next)) {
            if (ReadTag(pos_ + 1, TokenKind::StartTag)) {
                EnterRawText();
                return token_;
            }
            continue;  // the page ended inside the tag, which is then dropped
        }
        if (next == '/') {
            const char after = pos_ + 2 < page_.size() ? page_[pos_ + 2] : '\0';
            if (IsAsciiAlpha(after)) {
                if (ReadTag(pos_ + 2, TokenKind::EndTag)) {
                    token_.attributes.clear();  // an end tag's attributes count for nothing
                    return token_;
                }
                continue;
            }
            if (after == '>') {
                pos_ += 3;  // "</>" is dropped
                continue;
            }
            if (pos_ + 2 < page_.size()) {
                SkipToClosingBracket();  // read as a comment
                continue;
            }
        } else if (next == '!') {
            SkipComment();
            continue;
        } else if (next == '?') {
            SkipToClosingBracket();
            continue;
        }
        return TextToNextLessThan();  // a "<" that starts no markup is text
    }
    token_.kind = TokenKind::End;
    return token_;
}

const Token& Scanner::TextToNextLessThan()
{
    std::size_t end = page_.find('<', pos_ + 1);
    if (end == std::string_view::npos) end = page_.size();
    token_.kind = TokenKind::Text;
    token_.text = page_.substr(pos_, end - pos_);
    pos_ = end;
    return token_;
}

// Reads the tag whose name starts at `nameStart`; false (and the page used
// up) when the page ends inside it.
bool Scanner::ReadTag(std::size_t nameStart, TokenKind kind)
{
    const std::size_t n = page_.size();
    std::size_t p = nameStart;
    while (p < n && !IsHtmlBlank(page_[p]) && page_[p] != '/' && page_[p] != '>') ++p;
    token_.kind = kind;
    token_.name = page_.substr(nameStart, p - nameStart);
    for (;;) {
        while (p < n && (IsHtmlBlank(page_[p]) || page_[p] == '/')) ++p;
        if (p >= n) break;
        if (page_[p] == '>') {
            pos_ = p + 1;
            return true;
        }
        // The name runs to a blank, "/", ">" or "="; a leading "=" belongs to it.
        const std::size_t attributeStart = p++;
        while (p < n && !IsHtmlBlank(page_[p]) && page_[p] != '/' && page_[p] != '>' && page_[p] != '=') ++p;
        Attribute attribute{page_.substr(attributeStart, p - attributeStart), {}};
        while (p < n && IsHtmlBlank(page_[p])) ++p;
        if (p < n && page_[p] == '=') {
            ++p;
            while (p < n && IsHtmlBlank(page_[p])) ++p;
            if (p >= n) break;
            if (page_[p] == '"' || page_[p] == '\'') {
                const std::size_t close = page_.find(page_[p], p + 1);
                if (close == std::string_view::npos) break;
                attribute.value = page_.substr(p + 1, close - p - 1);
                p = close + 1;
            } else {
                const std::size_t valueStart = p;
                while (p < n && !IsHtmlBlank(page_[p]) && page_[p] != '>') ++p;
                attribute.value = page_.substr(valueStart, p - valueStart);
            }
        }
        token_.attributes.push_back(attribute);
    }
    pos_ = n;
    token_.attributes.clear();
    return false;
}

// At "<!": a comment ends at "-->" (or "--!>"; "<!-->" and "<!--->" are
// empty comments); a doctype or any other "<!" ends at the next ">".
void Scanner::SkipComment()
{
    if (page_.substr(pos_, 4) != "<!--") {
        SkipToClosingBracket();
        return;
    }
    std::size_t p = pos_ + 4;
    if (page_.substr(p, 1) == ">") {
        pos_ = p + 1;
        return;
    }
    if (page_.substr(p, 2) == "->") {
        pos_ = p + 2;
        return;
    }
    for (std::size_t dashes = page_.find("--", p); dashes != std::string_view::npos;
         dashes = page_.find("--", dashes + 1)) {
        if (page_.substr(dashes + 2, 1) == ">") {
            pos_ = dashes + 3;
            return;
        }
        if (page_.substr(dashes + 2, 2) == "!>") {
            pos_ = dashes + 4;
            return;
        }
    }
    pos_ = page_.size();
}

void Scanner::SkipToClosingBracket()
{
    const std::size_t close = page_.find('>', pos_ + 1);
    pos_ = close == std::string_view::npos ? page_.size() : close + 1;
}

void Scanner::EnterRawText()
{
    if (const auto skipped = NamedIn(token_.name, kSkippedRawText)) {
        rawTextElement_ = *skipped;
        rawTextShown_ = false;
    } else if (const auto shown = NamedIn(token_.name, kShownRawText)) {
        rawTextElement_ = *shown;
        rawTextShown_ = true;
    }
}

// Where the raw text from pos_ on ends: at "</name" followed by a blank, "/"
// or ">", in any letter case; plaintext runs to the page's end.
std::size_t Scanner::EndOfRawText(std::string_view elementName) const
{
    if (elementName == "plaintext") return page_.size();
    for (std::size_t at = page_.find("</", pos_); at != std::string_view::npos; at = page_.find("</", at + 2)) {
        const std::size_t after = at + 2 + elementName.size();
        if (after < page_.size() && NameIs(page_.substr(at + 2, elementName.size()), elementName) &&
            (IsHtmlBlank(page_[after]) || page_[after] == '/' || page_[after] == '>'))
            return at;
    }
    return page_.size();
}

}  // namespace html
