#pragma once
// A counting helper the core and GUI tests share.
#include <cstddef>
#include <string>

// How often `piece` stands in `text`, counted without overlaps.
inline std::size_t CountOf(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (auto pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + piece.size())) ++count;
    return count;
}
