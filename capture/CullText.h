#pragma once
// Cutting the featured item's title, subtitle and gallery picture address out
// of a saved item page.
//
// Text is UTF-8; every position and count here is in characters (code points),
// counted from 1. Invalid bytes are characters of their own, as utf8::Decode
// treats them, so no input can make these functions fail.
#include <cstddef>
#include <string>
#include <string_view>

namespace cull {

// A character position or count. Signed, because the cutting arithmetic
// (position minus a few characters) goes below zero when a marker is missing.
using CharPos = std::ptrdiff_t;

// Position of the first occurrence of `marker` in `text`, by exact character
// comparison; 0 when it does not occur or when either text is empty.
CharPos FindPos(std::string_view text, std::string_view marker);

// The `count` characters of `text` that begin at `start`, fewer when the text
// ends first. Empty when count < 1 or start lies beyond the end; a start
// below 1 counts as 1.
std::string CutText(std::string_view text, CharPos start, CharPos count);

// Every CR LF pair, lone CR and lone LF becomes one CR LF pair: the page text
// as the capture window's work buffer holds it.
std::string NormalizeLineBreaks(std::string_view fileBytes);

// The whole file with its line breaks normalised. Throws QuilletError
// "Cannot open file <fileName>" (the name as given) when it cannot be read.
std::string ReadWorkFile(const std::string& fileName);

struct CulledTitle {
    std::string title;
    std::string subtitle;
};

// Whether the page holds the title marker these rules cut from, in any letter case.
bool HoldsTitleMarker(std::string_view pageText);

// Title and subtitle of the page, both in capital letters by the user's
// locale. The markers are found whatever their letter case in the page.
CulledTitle CullTitleAndSubtitle(std::string_view pageText);

// The gallery picture address, or `fallback` when what the markers give does
// not begin with "http" in some letter case. Markers match case-sensitively.
// The address ends at its first double quote, "<" or ">".
std::string ExtractPicURL(std::string_view pageText, std::string_view fallback);

// The marketplace's small picture icon on `imagesHost`.
std::string FallbackPictureAddress(const std::string& imagesHost);

}  // namespace cull
