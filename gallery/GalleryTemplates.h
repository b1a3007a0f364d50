#pragma once
// The gallery templates, the window-maximise snippet and the memo line helpers.
// A memo's text is a list of lines; joined, each line is followed by CR LF.
#include <string>
#include <string_view>
#include <vector>

using MemoLines = std::vector<std::string>;

// Splits at CR LF, a lone CR or a lone LF. A line break at the very end closes
// the last line and does not start an empty one.
MemoLines SplitLines(std::string_view text);

// Every line, the last included, followed by CR LF.
std::string JoinLines(const MemoLines& lines);

// Style codes chosen by the style buttons.
inline constexpr std::string_view kStyleOneGallery = "5";  // "1Gal / 4 Grab"
inline constexpr std::string_view kStyleFourGrab = "4";    // "Four Grab Bag"
inline constexpr std::string_view kStyleMarketplace = "6"; // "Marketplace": built in code, see MarketplaceGallery.h

// The template lines of `style` ("5" or "4"; any other code has no lines), with
// the maker's links pointing under `makerBase` (scheme and host, no trailing "/").
MemoLines TemplateLines(std::string_view style, std::string_view makerBase);

// The snippet that maximises the buyer's browser window.
MemoLines WindowMaxLines();

// Inserted in place of "##GALSUBTITLE" when there is a subtitle: one line, which
// itself holds the item address and subtitle tokens.
inline constexpr std::string_view kSubtitleBlock =
    "<br><A HREF=\"##GALLINKZ\" TARGET=\"T2A\"><FONT COLOR=\"#0000ff\" SIZE=\"-1\">"
    "##GALSUBTITLEZ </FONT></A>";

