#pragma once
// Placeholder replacement used to fill the gallery templates.
#include <string>
#include <string_view>

// Replaces every occurrence of `token` in `text` by `value`. Matching ignores
// case: text and token are compared character by character in capitals by the
// user's locale, so "é" matches "É". The text is scanned from left to right and
// the scan resumes behind each replaced occurrence, so a value that contains the
// token is not replaced again. Without a match (or with an empty token) the text
// comes back unchanged; bytes that are not valid UTF-8 are kept as they are.
std::string ReplaceToken(std::string_view text, std::string_view token, std::string_view value);
