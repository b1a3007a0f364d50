#pragma once
// A guard against markup that would keep the HTML parser busy for minutes.
//
// The parser's work per tag grows with the number of elements open at that
// point (it searches its stack of open elements), so thousands of elements
// that are opened and never closed make the work grow with the square of the
// text's length. A quick pass over the tags estimates that work before the
// text is parsed, counting generously: an element whose end tag does not come
// counts as open, except the few that a new one of the same name closes.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace market {

// About a second of parsing on an ordinary machine.
inline constexpr std::uint64_t kParseWorkLimit = 150'000'000;

// Where the estimated work of parsing `html` passes `limit`: the offset of
// the tag that passes it, or html.size() when the whole text stays below.
std::size_t AffordableLength(std::string_view html, std::uint64_t limit = kParseWorkLimit);

}  // namespace market
