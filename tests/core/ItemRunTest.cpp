/*
 * Tests how the outcome of one item in a capture run is formed. OutcomeOfItemPage reads a title
 * and a picture from an item page under the given layout rules, and ItemNotLoaded records a page
 * that never arrived. Every outcome carries the item number, its kind, and a reason that is empty
 * only when the item was captured.
 */
#include "capture/ItemRun.h"

#include <gtest/gtest.h>

namespace {

// Used as the picture whenever the page yields none.
constexpr std::string_view kFallback = "http://pics.test/aw/pics/icon/iconPic_20x20.gif";

TEST(ItemRun, AnItemPageIsCapturedOrFoundEmpty)
{
    using cull::ItemOutcomeKind;
    using cull::PageRules;
    struct Case {
        const char* what;
        std::string page;
        PageRules rules;
        ItemOutcomeKind kind;
        std::string title, picture;
    };
    // The classic layout's title is returned in capitals, as the expected "BRASS LAMP" shows, and
    // its picture comes from the image after the "Email to a friend" link.
    const std::string classic = "<h1 class=\"itemTitle\">Brass lamp</h1><b>x</b>....<td align=1>"
                                "<a>Email to a friend</a><img title=\"\" src=\"http://a.test/p.jpg\" >";
    // Either a title or a picture is enough to count as Captured, and a missing picture is filled
    // with the fallback. Only a page with neither is NothingFound, and it still gets the fallback
    // picture.
    const Case cases[] = {
        {"today's layout", "<h1 class=\"x-item-title__mainTitle\">Lamp</h1><meta property=\"og:image\" "
                           "content=\"http://a.test/l.jpg\">",
         PageRules::TodaysLayout, ItemOutcomeKind::Captured, "Lamp", "http://a.test/l.jpg"},
        {"the old layout", classic, PageRules::ClassicLayout, ItemOutcomeKind::Captured, "BRASS LAMP",
         "http://a.test/p.jpg"},
        {"a title without a picture", "<h1 class=\"x-item-title__mainTitle\">Lamp</h1>", PageRules::TodaysLayout,
         ItemOutcomeKind::Captured, "Lamp", std::string(kFallback)},
        {"a picture without a title", "<meta property=\"og:image\" content=\"http://a.test/l.jpg\">",
         PageRules::TodaysLayout, ItemOutcomeKind::Captured, "", "http://a.test/l.jpg"},
        {"nothing of either", "<html><body>Sold out</body></html>", PageRules::ClassicLayout,
         ItemOutcomeKind::NothingFound, "", std::string(kFallback)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cull::ItemOutcome outcome = cull::OutcomeOfItemPage("123", c.page, c.rules, kFallback);
        EXPECT_EQ(outcome.number, "123");
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.item.title, c.title);
        EXPECT_EQ(outcome.item.picture, c.picture);
        // A reason is present for every kind except Captured.
        EXPECT_EQ(outcome.reason.empty(), c.kind == ItemOutcomeKind::Captured);
    }
}

TEST(ItemRun, AnItemWhosePageDidNotComeKeepsTheReason)
{
    const cull::ItemOutcome outcome = cull::ItemNotLoaded("77", "Could not connect: Connection refused");
    EXPECT_EQ(outcome.number, "77");
    EXPECT_EQ(outcome.kind, cull::ItemOutcomeKind::LoadFailed);
    // The loader's message is kept whole, after a fixed prefix.
    EXPECT_EQ(outcome.reason, "the item page could not be loaded: Could not connect: Connection refused");
}

}  // namespace
