#pragma once
// A capture run over several items (the marketplace gallery captures the
// featured item and its four related items one after the other): what each
// item's capture came to. The capture window fills these; the gallery keeps
// them in its item store and builds from them.
#include "capture/CaptureRules.h"
#include "capture/TodaysItemPage.h"

#include <string>
#include <string_view>

namespace cull {

enum class ItemOutcomeKind {
    Captured,      // the item page was read: `item` holds what it gave
    NothingFound,  // a page came, but neither title nor picture was found in it
    LoadFailed,    // no page from the server (refused, unreachable, timed out, ...)
    NotReached,    // the run was cancelled before this item's turn
};

struct ItemOutcome {
    std::string number;  // the item number as read from its field
    ItemOutcomeKind kind = ItemOutcomeKind::NotReached;
    CapturedItem item;   // meaningful when kind is Captured
    std::string reason;  // for the buyers' view when nothing was captured (the engine's message, ...)
};

// What the item page `pageText` gave by `rules` (not a browser check):
// Captured, or NothingFound when it held neither a title nor a picture.
ItemOutcome OutcomeOfItemPage(const std::string& number, std::string_view pageText, PageRules rules,
                              std::string_view fallbackPicture);

// An item whose page did not come, for `reason`.
ItemOutcome ItemNotLoaded(const std::string& number, const std::string& reason);

}  // namespace cull
