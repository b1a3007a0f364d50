#pragma once
// Which rules a saved item page is read by. Start here: the marketplace has
// laid its item pages out in more than one way, and sometimes answers with a
// browser check instead of the page.
#include "capture/TodaysItemPage.h"

#include <string_view>

namespace cull {

enum class PageRules {
    BrowserCheck,   // the marketplace's browser check, not the item page: nothing to read yet
    ClassicLayout,  // the item page of old, and any page of neither layout (CullText.h)
    TodaysLayout,   // the item page as laid out today (TodaysItemPage.h)
};

// The rules for `pageText`, which the capture pane shows at `address`.
PageRules RulesForPage(std::string_view pageText, std::string_view address);

// Title, subtitle and picture address of an item page by `rules` (not a browser check).
CapturedItem CullItemPage(std::string_view pageText, PageRules rules, std::string_view fallbackPicture);

}  // namespace cull
