/*
 * Wraps one item's capture as an ItemOutcome: a read page is Captured unless it gave neither a
 * title nor a picture of its own (NothingFound), and a failed load is LoadFailed with its reason.
 */
#include "capture/ItemRun.h"

namespace cull {

ItemOutcome OutcomeOfItemPage(const std::string& number, std::string_view pageText, PageRules rules,
                              std::string_view fallbackPicture)
{
    ItemOutcome outcome{number, ItemOutcomeKind::Captured, CullItemPage(pageText, rules, fallbackPicture), {}};
    // A picture equal to fallbackPicture counts as none found on the page.
    const bool noPicture = outcome.item.picture.empty() || outcome.item.picture == fallbackPicture;
    if (outcome.item.title.empty() && noPicture) {
        outcome.kind = ItemOutcomeKind::NothingFound;
        outcome.reason = "neither a title nor a picture was found on the item page";
    }
    return outcome;
}

ItemOutcome ItemNotLoaded(const std::string& number, const std::string& reason)
{
    return {number, ItemOutcomeKind::LoadFailed, {}, "the item page could not be loaded: " + reason};
}

}  // namespace cull
