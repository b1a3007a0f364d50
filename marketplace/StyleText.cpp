#include "marketplace/StyleText.h"

#include "base/Utf8Text.h"
#include "base/AsciiText.h"

#include <algorithm>

namespace market {

using namespace ascii;
namespace {

bool IsHexDigit(char c) { return HexValue(c) >= 0; }

// Style text as CSS reads it: comments gone, escapes decoded. `origin` gives,
// for every byte of `text`, the offset in the source where it came from; it
// stays empty when nothing was decoded and every byte is where it was.
// `lower` is `text` with ASCII letters in lower case, for looking things up.
struct DecodedStyle {
    std::string text;
    std::string lower;
    std::vector<std::size_t> origin;

    void Add(std::string_view bytes, std::size_t from) {
        text += bytes;
        for (const char c : bytes) {
            lower += AsciiLower(c);
            origin.push_back(from);
        }
    }
    std::size_t Origin(std::size_t at) const { return origin.empty() ? at : origin[at]; }
};

// Decodes the escape at `css[at]` (a backslash); returns where reading goes on.
std::size_t DecodeEscape(std::string_view css, std::size_t at, DecodedStyle& out) {
    std::size_t i = at + 1;
    if (i >= css.size()) return i;
    if (css[i] == '\n' || css[i] == '\r' || css[i] == '\f') return i + 1;  // a line continuation
    if (!IsHexDigit(css[i])) {
        out.Add(css.substr(i, 1), at);
        return i + 1;
    }
    char32_t code = 0;
    const std::size_t end = std::min(css.size(), i + 6);
    for (; i < end && IsHexDigit(css[i]); ++i)
        code = code * 16 + static_cast<char32_t>(HexValue(css[i]));
    if (i < css.size() && IsHtmlBlank(css[i])) ++i;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    out.Add(utf8::Encode(std::u32string(1, code)), at);
    return i;
}

DecodedStyle Decode(std::string_view css) {
    DecodedStyle out;
    if (css.find('\\') == std::string_view::npos && css.find("/*") == std::string_view::npos) {
        out.text = css;
        out.lower.resize(css.size());
        std::transform(css.begin(), css.end(), out.lower.begin(), [](char c) { return AsciiLower(c); });
        return out;
    }
    out.text.reserve(css.size());
    out.lower.reserve(css.size());
    out.origin.reserve(css.size());
    std::size_t i = 0;
    while (i < css.size()) {
        if (css[i] == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t close = css.find("*/", i + 2);
            i = close == std::string_view::npos ? css.size() : close + 2;
        } else if (css[i] == '\\') {
            i = DecodeEscape(css, i, out);
        } else {
            out.Add(css.substr(i, 1), i);
            ++i;
        }
    }
    return out;
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && IsHtmlBlank(text[i])) ++i;
    return i;
}

// The address of a url( whose parenthesis ends just before `i`: quoted or not.
std::string ReadUrlArgument(std::string_view text, std::size_t i) {
    i = SkipBlanks(text, i);
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const std::size_t close = text.find(text[i], i + 1);
        return std::string(text.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
    }
    std::size_t end = text.find(')', i);
    if (end == std::string_view::npos) end = text.size();
    while (end > i && IsHtmlBlank(text[end - 1])) --end;
    return std::string(text.substr(i, end - i));
}

std::string ReadQuoted(std::string_view text, std::size_t i) {
    const std::size_t close = text.find(text[i], i + 1);
    return std::string(text.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
}

bool StartsProperty(std::string_view lower, std::size_t at) {
    if (at == 0) return true;
    const char before = lower[at - 1];
    return IsHtmlBlank(before) || before == ';' || before == '{' || before == '"' || before == '\'';
}

bool EndsWord(std::string_view lower, std::size_t at) {
    if (at >= lower.size()) return true;
    const char c = lower[at];
    return IsHtmlBlank(c) || c == ';' || c == '!' || c == '}' || c == '"' || c == '\'';
}

// "position" as a property at `at`: its value when that is fixed or sticky.
void AddPosition(const DecodedStyle& style, std::size_t at, std::vector<StyleItem>& items) {
    const std::string_view lower = style.lower;
    constexpr std::string_view kProperty = "position";
    if (!StartsProperty(lower, at)) return;
    std::size_t i = SkipBlanks(lower, at + kProperty.size());
    if (i >= lower.size() || lower[i] != ':') return;
    i = SkipBlanks(lower, i + 1);
    struct Value {
        std::string_view word;
        StyleItem::Kind kind;
    };
    constexpr Value kValues[] = {{"fixed", StyleItem::Kind::Fixed},
                                 {"sticky", StyleItem::Kind::Sticky},
                                 {"-webkit-sticky", StyleItem::Kind::Sticky}};
    for (const Value& value : kValues)
        if (lower.substr(i, value.word.size()) == value.word && EndsWord(lower, i + value.word.size()))
            items.push_back({value.kind, style.Origin(at), {}});
}

// A property ("behavior", "-moz-binding") at `at` that old browsers used to
// attach script to elements, whatever its value.
void AddBinding(const DecodedStyle& style, std::size_t at, std::string_view property,
                std::vector<StyleItem>& items) {
    if (!StartsProperty(style.lower, at)) return;
    const std::size_t colon = SkipBlanks(style.lower, at + property.size());
    if (colon < style.lower.size() && style.lower[colon] == ':')
        items.push_back({StyleItem::Kind::Binding, style.Origin(at), {}});
}

void AddImport(const DecodedStyle& style, std::size_t at, std::vector<StyleItem>& items,
               std::vector<std::size_t>& importedUrls) {
    const std::size_t i = SkipBlanks(style.lower, at + std::string_view("@import").size());
    if (i >= style.text.size()) return;
    if (style.text[i] == '"' || style.text[i] == '\'') {
        items.push_back({StyleItem::Kind::StyleSheet, style.Origin(at), ReadQuoted(style.text, i)});
    } else if (style.lower.compare(i, 4, "url(") == 0) {
        items.push_back({StyleItem::Kind::StyleSheet, style.Origin(at), ReadUrlArgument(style.text, i + 4)});
        importedUrls.push_back(i);
    }
}

// Every place where `word` occurs in `lower`.
template <typename Visit>
void ForEachOccurrence(std::string_view lower, std::string_view word, Visit visit) {
    for (std::size_t at = lower.find(word); at != std::string_view::npos; at = lower.find(word, at + 1))
        visit(at);
}

}  // namespace

std::vector<StyleItem> ScanStyleText(std::string_view css) {
    const DecodedStyle style = Decode(css);
    std::vector<StyleItem> items;
    std::vector<std::size_t> importedUrls;
    ForEachOccurrence(style.lower, "@import", [&](std::size_t at) { AddImport(style, at, items, importedUrls); });
    ForEachOccurrence(style.lower, "url(", [&](std::size_t at) {
        if (std::find(importedUrls.begin(), importedUrls.end(), at) != importedUrls.end()) return;
        items.push_back({StyleItem::Kind::Picture, style.Origin(at), ReadUrlArgument(style.text, at + 4)});
    });
    ForEachOccurrence(style.lower, "position", [&](std::size_t at) { AddPosition(style, at, items); });
    for (const std::string_view property : {"behavior", "-moz-binding"})
        ForEachOccurrence(style.lower, property, [&](std::size_t at) { AddBinding(style, at, property, items); });
    ForEachOccurrence(style.lower, "expression(", [&](std::size_t at) {
        items.push_back({StyleItem::Kind::Expression, style.Origin(at), {}});
    });
    std::stable_sort(items.begin(), items.end(),
                     [](const StyleItem& a, const StyleItem& b) { return a.offset < b.offset; });
    return items;
}

}  // namespace market
