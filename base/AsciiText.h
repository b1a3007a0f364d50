#pragma once
// ASCII character classes and case, as HTML, CSS, addresses and the session
// file define them, and the percent escapes of addresses: they never depend
// on the user's locale.
#include <algorithm>
#include <string>
#include <string_view>

namespace ascii {

inline bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is one or more digits and nothing else.
inline bool IsAsciiDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsAsciiDigit);
}

// Space, tab, line feed, carriage return and form feed.
inline bool IsHtmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// `text` without HTML blanks at either end.
inline std::string_view TrimHtmlBlanks(std::string_view text) {
    while (!text.empty() && IsHtmlBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsHtmlBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The value of a hexadecimal digit, or -1 for any other character.
inline int HexValue(char c) {
    if (IsAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `text` with each "%" and two hexadecimal digits decoded to the byte they
// stand for; a "%" without two digits after it stays as it is.
inline std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return AsciiLower(c); });
    return lower;
}

// Whether `text` begins with `lowerPrefix` (written in lower case) in any letter case.
inline bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (AsciiLower(text[i]) != lowerPrefix[i]) return false;
    return true;
}

// Whether `text` is `lowerName` (written in lower case) in any letter case.
inline bool EqualsNoCase(std::string_view text, std::string_view lowerName) {
    return text.size() == lowerName.size() && StartsWithNoCase(text, lowerName);
}

}  // namespace ascii
