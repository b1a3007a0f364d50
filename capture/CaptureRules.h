#pragma once
// Which rules a saved item page is read by. Start here: the marketplace has
// laid its item pages out in more than one way, and sometimes answers with a
// browser check instead of the page.
#include "browser/PaneLoad.h"
#include "capture/TodaysItemPage.h"

#include <optional>
#include <string>
#include <string_view>

namespace cull {

enum class PageRules {
    BrowserCheck,   // the marketplace's browser check, not the item page: nothing to read yet
    ClassicLayout,  // the item page of old, and any page of neither layout (CullText.h)
    TodaysLayout,   // the item page as laid out today (TodaysItemPage.h)
};

// The rules for `pageText`, which the capture pane shows at `address`. The
// browser check is known by what only it has: a title that is the check's
// title and nothing else, or an address under its path, and neither
// layout's item title in the page.
PageRules RulesForPage(std::string_view pageText, std::string_view address);

// Title, subtitle and picture address of an item page by `rules` (not a browser
// check). A NUL in the page is dropped from title and subtitle and shows as
// U+FFFD in the address, as browsers treat it in text and in attribute values.
CapturedItem CullItemPage(std::string_view pageText, PageRules rules, std::string_view fallbackPicture);

// Why no page came from the server, or nothing when one came (an answer of
// any status is a page). A load the engine ended on a blank page without an
// error (an address it refuses to load) came to nothing either.
std::optional<std::string> WhyNoPage(const PaneLoad& load);

}  // namespace cull
