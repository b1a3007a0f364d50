#pragma once
// Text is UTF-8 throughout the program. A "character" is a Unicode code point.
// Bytes that are not valid UTF-8 never stop anything: each such byte decodes to
// one character of its own (U+DC80 + byte) and encodes back to the same byte,
// so any text survives a round trip unchanged.
#include <string>
#include <string_view>

namespace utf8 {

std::u32string Decode(std::string_view text);
std::string Encode(std::u32string_view text);

// Capital of one character by the user's locale (a UTF-8 locale; C.UTF-8 when
// the user's own is not). Always exactly one character.
char32_t UpperChar(char32_t c);
std::u32string Upper(std::u32string_view text);
std::string Upper(std::string_view text);

// Number of UTF-16 code units the text needs (a stray byte counts as one).
std::size_t Utf16Length(std::string_view text);

// The first `count` characters of the text.
std::string Left(std::string_view text, std::size_t count);

bool IsValid(std::string_view text);

// Valid UTF-8 as it stands; anything else is taken as Windows-1252, which is
// what session files written on Windows hold, and converted to UTF-8.
std::string FromLegacy(std::string_view text);

// Every byte taken as Windows-1252 (Latin-1 with printable characters at 0x80..0x9F).
std::string FromWindows1252(std::string_view text);

// Valid UTF-8 kept; each invalid sequence (a byte that starts no character,
// or the start of a character cut short) becomes one U+FFFD, as browsers show it.
std::string WithReplacementCharacters(std::string_view text);

}  // namespace utf8
