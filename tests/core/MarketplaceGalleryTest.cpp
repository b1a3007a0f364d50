/*
 * Tests BuildMarketplaceGallery, which turns ScriptFields, a MarketplaceSite and an ItemStore into
 * HTML lines, plus a leftOut list naming each dropped part with its reason. SellerFields gives one
 * filled-in seller, and StoredRun gives a store filled by a single RecordRun of captured outcomes.
 * Most tests join the lines and search for exact markup. A broad test feeds generated field
 * combinations through three sites, checks every href and src, and runs CheckDescription over each
 * block. The last tests cover GenerateScript style "6", ItemsToCapture ordering and the buyers'
 * view pages.
 */
#include "gallery/MarketplaceGallery.h"

#include "gallery/ItemStore.h"
#include "gallery/ScriptGeneration.h"
#include "marketplace/Addresses.h"
#include "marketplace/BuyersPage.h"
#include "marketplace/DescriptionCheck.h"
#include "tests/TextCount.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using cull::ItemOutcome;
using cull::ItemOutcomeKind;

std::string Block(const ScriptFields& fields, const MarketplaceSite& site, const ItemStore& store)
{
    // Keeps only the lines and drops leftOut, so tests that check leftOut call
    // BuildMarketplaceGallery themselves.
    return JoinLines(BuildMarketplaceGallery(fields, site, store).lines);
}

// Every value of the attribute `name` in the block.
std::vector<std::string> AttributeValues(const std::string& block, const std::string& name)
{
    std::vector<std::string> values;
    // The leading blank stops a longer name ending in the same letters from matching; for example,
    // "data-src=" does not count as "src=". Group 1 is the value up to the next quote.
    const std::regex attribute(" " + name + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(block.begin(), block.end(), attribute); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1]);
    return values;
}

// Stored pictures end in s-l1600.jpg. The tests expect the block to ask for the s-l500.jpg size
// instead.
const std::string kPic = "https://i.ebayimg.com/images/g/";

// The three item fields are given in order as title, an empty middle field and picture.
ItemOutcome Captured(const std::string& number, const std::string& title, const std::string& picture)
{
    ItemOutcome outcome;
    outcome.number = number;
    outcome.kind = ItemOutcomeKind::Captured;
    outcome.item = {title, "", picture};
    return outcome;
}

// Leaves item unset, so only the kind and reason reach the store. A LoadFailed reason is later
// quoted in parentheses in leftOut.
ItemOutcome Failed(const std::string& number, ItemOutcomeKind kind, const std::string& reason)
{
    ItemOutcome outcome;
    outcome.number = number;
    outcome.kind = kind;
    outcome.reason = reason;
    return outcome;
}

// A seller's fields, with the related items stored as a capture run left them.
ScriptFields SellerFields()
{
    ScriptFields f;
    f.edtFtrdItmNmbr = "250123456789";
    f.edtOverdTitle = "Antique brass oil lamp";
    f.edtOverdSbtle = "Restored, working wick";
    f.edtPicURL = kPic + "lamp/s-l1600.jpg";
    // The four related entries use different typed forms: a bare number, an item link on another
    // country site, a number with blanks, and a query-string link. The tests expect each one to
    // reduce to its digits.
    f.edtFtrdNmb1 = "250123456001";
    f.edtFtrdNmb2 = "https://www.ebay.co.uk/itm/Copper-Kettle/250123456002";
    f.edtFtrdNmb3 = "2501 2345 6003";
    f.edtFtrdNmb4 = "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=250123456004";
    f.edtFeat4Txt = "More lamps from my shop";
    f.edtEbayStoreLink = "stores.ebay.com/lampshop";
    f.edtStrLinkTxt = "Visit my lamp shop";
    f.edtEbayStoreName = "lamp_seller";
    return f;
}

ItemStore StoredRun()
{
    ItemStore store;
    // One title keeps an entity as captured. The output must show "&amp;" once, not escape it
    // again.
    RecordRun(store,
              {Captured("250123456001", "Brass candlestick &amp; snuffer", kPic + "a/s-l1600.jpg"),
               Captured("250123456002", "Copper kettle", kPic + "b/s-l1600.jpg"),
               Captured("250123456003", "Oil lamp chimney", kPic + "c/s-l1600.jpg"),
               Captured("250123456004", "Lamp wicks, 10 pack", kPic + "d/s-l1600.jpg")},
              "2026-12-13T06:40:00Z");
    return store;
}

const MarketplaceSite& Us() { return SiteForCode("US"); }

TEST(MarketplaceGallery, TheFeaturedItemHasASmallPictureItsTextsAndAButton)
{
    const MarketplaceGallery gallery = BuildMarketplaceGallery(SellerFields(), Us(), StoredRun());
    const std::string block = JoinLines(gallery.lines);
    // The stream after an EXPECT runs only on failure, so front() is read only when leftOut has an
    // entry.
    EXPECT_TRUE(gallery.leftOut.empty()) << gallery.leftOut.front();
    const std::string item = "https://www.ebay.com/itm/250123456789";
    // The picture is asked for at the 500 size with fixed 300 by 300 attributes, inside an
    // inline-block link capped at full width.
    EXPECT_NE(block.find("<a href=\"" + item + "\" target=\"_blank\" style=\"display:inline-block;max-width:100%\">"
                         "<img src=\"" + kPic +
                         "lamp/s-l500.jpg\" alt=\"Antique brass oil lamp\" width=\"300\" height=\"300\""),
              std::string::npos);
    EXPECT_NE(block.find(">Antique brass oil lamp</a>"), std::string::npos);
    EXPECT_NE(block.find(">Restored, working wick</div>"), std::string::npos);
    // The button keeps a 44px tap height.
    EXPECT_NE(block.find("min-height:44px;line-height:44px"), std::string::npos);
    EXPECT_NE(block.find(">Bid Now / Buy Now</a>"), std::string::npos);
    EXPECT_EQ(CountOf(block, "href=\"" + item + "\""), 3u);  // picture, title, button
}

TEST(MarketplaceGallery, TheRelatedItemsAreAGridOfTheirStoredPictures)
{
    const std::string block = Block(SellerFields(), Us(), StoredRun());
    EXPECT_NE(block.find(">More lamps from my shop</div>"), std::string::npos);  // the seller's caption as heading
    EXPECT_EQ(CountOf(block, "More lamps from my shop"), 1u);
    const char* const expected[][3] = {
        {"250123456001", "a", "Brass candlestick &amp; snuffer"},
        {"250123456002", "b", "Copper kettle"},
        {"250123456003", "c", "Oil lamp chimney"},
        {"250123456004", "d", "Lamp wicks, 10 pack"},
    };
    // Each related number, whatever form it was typed in, links on the US domain. The link wraps
    // the stored picture at the smaller size, with the stored title as alt.
    for (const auto& [number, picture, alt] : expected) {
        EXPECT_NE(block.find("<a href=\"https://www.ebay.com/itm/" + std::string(number) +
                             "\" target=\"_blank\" style=\"display:block;min-height:44px;text-decoration:none\">"
                             "<img src=\"" + kPic + picture + "/s-l500.jpg\" alt=\"" + alt + "\""),
                  std::string::npos)
            << number;
    }
    // The outer grid fits columns of at least 250px. The four items pair up into inner two-column
    // grids.
    EXPECT_NE(block.find("grid-template-columns:repeat(auto-fit,minmax(250px,1fr))"), std::string::npos);
    EXPECT_EQ(CountOf(block, "grid-template-columns:1fr 1fr"), 2u);  // two pairs
}

TEST(MarketplaceGallery, StoreAndOtherItemsAreWholeBarLinksOnTheSite)
{
    const std::string block = Block(SellerFields(), Us(), StoredRun());
    // The scheme-less store link becomes an https bar of at least 44px on the orange background.
    EXPECT_NE(block.find("<a href=\"https://stores.ebay.com/lampshop\" target=\"_blank\" style=\"display:block;"
                         "min-height:44px;padding:12px 8px;box-sizing:border-box;margin:0 0 8px 0;border-radius:4px;"
                         "background-color:#ff8000;"),
              std::string::npos);
    EXPECT_NE(block.find(">Visit my lamp shop</a>"), std::string::npos);
    // The seller name becomes a search query on the site's own domain.
    EXPECT_NE(block.find("href=\"https://www.ebay.com/sch/i.html?_ssn=lamp_seller\""), std::string::npos);
    EXPECT_NE(block.find(">See my other items</a>"), std::string::npos);
    EXPECT_NE(block.find(">Mini gallery made with Zazozur Quillet</div>"), std::string::npos);

    ScriptFields noSeller = SellerFields();
    // The placeholder counts as no name, so no search link is built at all.
    noSeller.edtEbayStoreName = "Enter eBay Store Name";
    EXPECT_EQ(Block(noSeller, Us(), StoredRun()).find("_ssn="), std::string::npos);
    ScriptFields oddSeller = SellerFields();
    oddSeller.edtEbayStoreName = "lamp&co \"x\"";
    // Reserved characters are percent-encoded: & to %26, blank to %20 and the quote to %22.
    EXPECT_NE(Block(oddSeller, Us(), StoredRun()).find("_ssn=lamp%26co%20%22x%22\""), std::string::npos);
}

TEST(MarketplaceGallery, ASiteMovesTheItemLinksAndTheWords)
{
    ScriptFields fields = SellerFields();
    // A relative store path is joined to the chosen site's domain, as the check below on the DE
    // site shows.
    fields.edtEbayStoreLink = "/str/lampen";
    const std::string block = Block(fields, SiteForCode("DE"), StoredRun());
    EXPECT_EQ(CountOf(block, "https://www.ebay.de/itm/"), 7u);  // three featured links, four related
    EXPECT_EQ(block.find("www.ebay.com/itm"), std::string::npos);
    EXPECT_EQ(block.find("www.ebay.co.uk"), std::string::npos);  // a pasted item link gives only its number
    EXPECT_NE(block.find("href=\"https://www.ebay.de/str/lampen\""), std::string::npos);
    EXPECT_NE(block.find("href=\"https://www.ebay.de/sch/i.html?_ssn=lamp_seller\""), std::string::npos);
    for (const char* words : {">Jetzt bieten / Sofort-Kaufen</a>", ">Meine anderen Artikel</a>",
                              ">Minigalerie erstellt mit Zazozur Quillet</div>"})
        EXPECT_NE(block.find(words), std::string::npos) << words;
    // The DE site replaces every English label, so none survives.
    EXPECT_EQ(block.find("Buy Now"), std::string::npos);

    fields.edtEbayStoreLink = "https://www.ebay.co.uk/str/lamps";  // typed for another site: kept
    EXPECT_NE(Block(fields, SiteForCode("DE"), StoredRun()).find("href=\"https://www.ebay.co.uk/str/lamps\""),
              std::string::npos);
}

TEST(MarketplaceGallery, WhatIsLeftOutIsNamedWithItsReason)
{
    ScriptFields fields = SellerFields();
    fields.edtFtrdNmb2 = "Enter eBay Item Link";
    fields.edtFtrdNmb4 = "";
    // An off-site store link is dropped. Its host appears only in the leftOut message, never in
    // the block.
    fields.edtEbayStoreLink = "https://shop.example.com/lamps";
    ItemStore store;
    RecordRun(store,
              {Captured("250123456001", "Candlestick", kPic + "a/s-l1600.jpg"),
               Failed("250123456003", ItemOutcomeKind::LoadFailed, "Could not connect: Connection refused")},
              "2026-12-13T06:40:00Z");
    const MarketplaceGallery gallery = BuildMarketplaceGallery(fields, Us(), store);
    // Messages follow field order: related items by position, a capture failure at its item's
    // place, then the store link. An empty field and a placeholder give different reasons.
    const std::vector<std::string> expected = {
        "Related item 2 left out: it still holds its default text",
        "Item 250123456003 has no picture: its page did not load (Could not connect: Connection refused)",
        "Related item 4 left out: it is empty",
        "Store link left out: it points off the marketplace (shop.example.com)",
    };
    EXPECT_EQ(gallery.leftOut, expected);
    const std::string block = JoinLines(gallery.lines);
    EXPECT_EQ(block.find("shop.example.com"), std::string::npos);
    // The item without picture is a plain tap-sized link with the caption.
    EXPECT_NE(block.find("<a href=\"https://www.ebay.com/itm/250123456003\" target=\"_blank\" style=\"display:block;"
                         "min-height:44px;padding:12px 8px;box-sizing:border-box;border-radius:4px;"
                         "background-color:#ffff80;color:#0000ff\">More lamps from my shop</a>"),
              std::string::npos);
    // Only related items 1 and 3 stay, so a single inner grid remains.
    EXPECT_EQ(CountOf(block, "grid-template-columns:1fr 1fr"), 1u);  // one pair left
}

// Every field holds its placeholder and the store is empty. No link, picture or placeholder word
// may be built. The featured item is reported first. Its picture field adds no separate message,
// so the count stays at six.
TEST(MarketplaceGallery, AFreshStartBuildsNoLinkFromDefaultTexts)
{
    ScriptFields f;
    f.edtFtrdItmNmbr = "Enter eBay Item Number";
    f.edtOverdLink = "Enter eBay Item Link";
    f.edtOverdTitle = "Enter eBay Item Title";
    f.edtOverdSbtle = "Enter eBay Item Subtitle";
    f.edtPicURL = "Enter eBay Item Gallery Picture URL";
    f.edtFtrdNmb1 = f.edtFtrdNmb2 = f.edtFtrdNmb3 = f.edtFtrdNmb4 = "Enter eBay Item Link";
    f.edtFeat4Txt = "Related Item";
    f.edtEbayStoreName = "Enter eBay Store Name";
    f.edtEbayStoreLink = "Enter eBay Store Link";
    f.edtStrLinkTxt = "Visit eBay Store";
    const MarketplaceGallery gallery = BuildMarketplaceGallery(f, Us(), ItemStore());
    const std::string block = JoinLines(gallery.lines);
    EXPECT_EQ(block.find("<a "), std::string::npos);
    EXPECT_EQ(block.find("<img"), std::string::npos);
    EXPECT_EQ(block.find("Enter eBay"), std::string::npos);
    EXPECT_EQ(block.find("Related Item"), std::string::npos);
    EXPECT_EQ(gallery.leftOut.size(), 6u);  // featured, four related, store
    EXPECT_EQ(gallery.leftOut.front(), "Featured eBay Item left out: it still holds its default text");
}

TEST(MarketplaceGallery, TypedAndCapturedTextComeOutAsText)
{
    ScriptFields fields = SellerFields();
    // Text is decoded once and then escaped. A typed "&amp;" stays "&amp;", while a bare & as in
    // "Bob&notes" or "AT&T" becomes "&amp;". Angle brackets and double quotes become entities,
    // apostrophes stay as they are, and tokens like ##REL1 pass through as plain text.
    fields.edtOverdTitle = "L\xC3\xB6" "ffel-Set 800 & Etui <RAR> 5\"";
    fields.edtOverdSbtle = "Bob&notes &amp; AT&T";
    fields.edtFeat4Txt = "<b>More</b> ##REL1 #!STORELINKTEXT";
    fields.edtStrLinkTxt = "Tom's \"best\" shop";
    const std::string block = Block(fields, Us(), StoredRun());
    EXPECT_NE(block.find(">L\xC3\xB6" "ffel-Set 800 &amp; Etui &lt;RAR&gt; 5&quot;</a>"), std::string::npos);
    EXPECT_NE(block.find("alt=\"L\xC3\xB6" "ffel-Set 800 &amp; Etui &lt;RAR&gt; 5&quot;\""), std::string::npos);
    EXPECT_NE(block.find(">Bob&amp;notes &amp; AT&amp;T</div>"), std::string::npos);
    EXPECT_NE(block.find(">&lt;b&gt;More&lt;/b&gt; ##REL1 #!STORELINKTEXT</div>"), std::string::npos);
    EXPECT_NE(block.find(">Tom's &quot;best&quot; shop</a>"), std::string::npos);
    EXPECT_NE(block.find("alt=\"Brass candlestick &amp; snuffer\""), std::string::npos);  // captured: decoded once
    EXPECT_EQ(block.find("<RAR>"), std::string::npos);
    EXPECT_EQ(block.find("<b>"), std::string::npos);
}

TEST(MarketplaceGallery, AWordWiderThanAPhoneGetsPlacesToBreak)
{
    ScriptFields fields = SellerFields();
    fields.edtOverdTitle = std::string(45, 'W');
    const std::string block = Block(fields, Us(), StoredRun());
    const std::string zwsp = "\xE2\x80\x8B";
    // The 45-character word is split into runs of 16, 16 and 13, with the zwsp sequence between
    // them in the visible title.
    EXPECT_NE(block.find(">" + std::string(16, 'W') + zwsp + std::string(16, 'W') + zwsp + std::string(13, 'W') + "</a>"),
              std::string::npos);
    EXPECT_NE(block.find("alt=\"" + std::string(45, 'W') + "\""), std::string::npos);  // alt text unbroken
}

// The featured item's title and picture come from the store when the fields
// lack them, as after a restart (the picture field is never saved).
TEST(MarketplaceGallery, AfterARestartTheFeaturedItemComesFromTheStore)
{
    ScriptFields fields = SellerFields();
    fields.edtOverdTitle = "Enter eBay Item Title";
    fields.edtPicURL = "Enter eBay Item Gallery Picture URL";
    ItemStore store = StoredRun();
    // The featured number is recorded in a later run, so its stored title and picture fill the two
    // placeholder fields.
    RecordRun(store, {Captured("250123456789", "BRASS LAMP", kPic + "f/s-l1600.jpg")}, "2026-12-13T06:40:00Z");
    const MarketplaceGallery gallery = BuildMarketplaceGallery(fields, Us(), store);
    const std::string block = JoinLines(gallery.lines);
    EXPECT_NE(block.find("<img src=\"" + kPic + "f/s-l500.jpg\" alt=\"BRASS LAMP\""), std::string::npos);
    EXPECT_NE(block.find(">BRASS LAMP</a>"), std::string::npos);
    EXPECT_TRUE(gallery.leftOut.empty());

    // With nothing stored, the picture placeholder is reported. Each related item is named as not
    // yet captured.
    const MarketplaceGallery nothingStored = BuildMarketplaceGallery(fields, Us(), ItemStore());
    EXPECT_NE(std::find(nothingStored.leftOut.begin(), nothingStored.leftOut.end(),
                        "Picture URL left out: it still holds its default text"),
              nothingStored.leftOut.end());
    EXPECT_NE(std::find(nothingStored.leftOut.begin(), nothingStored.leftOut.end(),
                        "Item 250123456001 has no picture: it has not been captured yet (press Process)"),
              nothingStored.leftOut.end());
}

// Fields as sellers leave or fill them, and as an attacker might.
std::vector<ScriptFields> AnyFields()
{
    std::vector<ScriptFields> all;
    const std::vector<std::string> numbers = {"",
                                              "Enter eBay Item Link",
                                              "Enter eBay Item Number",
                                              "https://www.ebay.co.uk/itm/256478912346",
                                              "https://www.ebay.com/itm/Some-Title/250123456002",
                                              " 250123456001 ",
                                              "javascript:alert(1)",
                                              "123\"><script>alert(1)</script>",
                                              "../itm/1"};
    const std::vector<std::string> texts = {"", "Enter eBay Item Title", "AT&T <RAR> \"x\"",
                                            "<img src=x onerror=alert(1)>", "&lt;script&gt;alert(1)&lt;/script&gt;",
                                            "<a href=\"http://evil.example\">x</a>"};
    const std::vector<std::string> addresses = {"",
                                                "Enter eBay Item Gallery Picture URL",
                                                "stores.ebay.co.uk/me",
                                                "http://i.ebayimg.com/images/g/x/s-l1600.jpg",
                                                "https://shop.example.com/x",
                                                "javascript:alert(1)",
                                                "/relative/path",
                                                "lampshop",
                                                "data:text/html,<script>alert(1)</script>",
                                                "https://www.ebay.com/str/a\" onmouseover=\"alert(1)"};
    // Makes 18 rows, twice the 9 numbers. Each field reads its list at a different offset, so
    // every row mixes values. For example, at i=0 the featured field gets "" and related item 1
    // gets the link placeholder. The texts list repeats every 6 rows and addresses every 10.
    for (std::size_t i = 0; i < numbers.size() * 2; ++i) {
        ScriptFields f;
        f.edtFtrdItmNmbr = numbers[i % numbers.size()];
        f.edtFtrdNmb1 = numbers[(i + 1) % numbers.size()];
        f.edtFtrdNmb2 = numbers[(i + 3) % numbers.size()];
        f.edtFtrdNmb3 = numbers[(i + 5) % numbers.size()];
        f.edtFtrdNmb4 = numbers[(i + 7) % numbers.size()];
        f.edtOverdTitle = texts[i % texts.size()];
        f.edtOverdSbtle = texts[(i + 1) % texts.size()];
        f.edtFeat4Txt = texts[(i + 2) % texts.size()];
        f.edtStrLinkTxt = texts[(i + 3) % texts.size()];
        f.edtEbayStoreName = texts[(i + 4) % texts.size()];
        f.edtPicURL = addresses[i % addresses.size()];
        f.edtEbayStoreLink = addresses[(i + 2) % addresses.size()];
        all.push_back(f);
    }
    // Each address then goes into both the picture and store fields of the otherwise valid seller,
    // giving 10 more rows.
    for (const std::string& address : addresses) {
        ScriptFields f = SellerFields();
        f.edtPicURL = f.edtEbayStoreLink = address;
        all.push_back(f);
    }
    return all;
}

TEST(MarketplaceGallery, EveryBlockHoldsOnlyWholeMarketplaceAddressesAndPassesTheCheck)
{
    ItemStore store = StoredRun();
    // Stores a script-scheme picture and a markup title for a number the rows use, plus an http
    // picture for another. This tests that stored values also pass through the same rules.
    RecordRun(store, {Captured("256478912346", "<b>x</b>", "javascript:alert(1)"),
                      Captured("250123456002", "Kettle", "http://i.ebayimg.com/k/s-l1600.jpg")},
              "2026-12-13T06:40:00Z");
    // An item link must be exactly https on one of the three domains, followed by /itm/ and digits
    // only. A pasted title segment or a query must not survive.
    const std::regex itemLink("^https://www\\.ebay\\.(com|co\\.uk|de)/itm/[0-9]+$");
    for (const char* code : {"US", "UK", "DE"}) {
        for (const ScriptFields& fields : AnyFields()) {
            const std::string block = Block(fields, SiteForCode(code), store);
            SCOPED_TRACE(block);
            for (const std::string& href : AttributeValues(block, "href")) {
                EXPECT_TRUE(href.starts_with("https://")) << href;
                // Each href is parsed with the same helpers the address tests cover.
                EXPECT_TRUE(market::IsMarketplaceHost(market::HostOf(href))) << href;
                if (href.find("/itm/") != std::string::npos) {
                    EXPECT_TRUE(std::regex_match(href, itemLink)) << href;
                }
            }
            // A picture may stand on any https host; only the marketplace's is asked for in its smaller size.
            for (const std::string& src : AttributeValues(block, "src")) {
                EXPECT_TRUE(src.starts_with("https://")) << src;
                EXPECT_EQ(src.find("s-l1600"), std::string::npos) << src;
            }
            // Typed markup stays text; an event attribute would be a finding of the check below.
            for (const char* never : {"Enter eBay", "Related Item", "Visit eBay Store", "<script", "<img src=x",
                                      "<a href=\"http:"})
                EXPECT_EQ(block.find(never), std::string::npos) << never;
            // Any finding at any severity fails the test. The message names the site, position and
            // text.
            for (const market::Finding& finding : market::CheckDescription(block))
                ADD_FAILURE() << code << ": " << finding.line << ":" << finding.column << ": "
                              << market::SeverityName(finding.severity) << ": " << finding.message;
        }
    }
}

TEST(MarketplaceGallery, GenerateScriptBuildsStyleSixWithoutSnippetOrStore)
{
    ScriptFields fields = SellerFields();
    // The output must equal a US gallery built over an empty store, so no stored item is used
    // here. The block must carry no script tag.
    const MemoLines lines = GenerateScript("6", "250123456789", fields, true, Hosts{});
    EXPECT_EQ(lines, BuildMarketplaceGallery(fields, Us(), ItemStore()).lines);
    EXPECT_EQ(JoinLines(lines).find("<SCRIPT"), std::string::npos);
}

TEST(MarketplaceGallery, ItemsToCaptureTakeTheFeaturedItemFirstAndEachOnce)
{
    ScriptFields fields = SellerFields();
    fields.edtFtrdNmb3 = "https://www.ebay.de/itm/250123456789";  // the featured item again
    fields.edtFtrdNmb4 = "Enter eBay Item Link";
    // Each field is reduced to its number, and placeholders and repeats are dropped. The featured
    // item comes first. When the featured field is empty, the same number seen as related item 3
    // keeps its place after items 1 and 2.
    EXPECT_EQ(ItemsToCapture(fields), (std::vector<std::string>{"250123456789", "250123456001", "250123456002"}));
    fields.edtFtrdItmNmbr = "";
    EXPECT_EQ(ItemsToCapture(fields), (std::vector<std::string>{"250123456001", "250123456002", "250123456789"}));
    EXPECT_TRUE(ItemsToCapture(ScriptFields{}).empty());
}

// ---------------------------------------------------------------------------
// The buyers' view page of a gallery that left something out

TEST(MarketplaceGallery, TheBuyersViewListsWhatWasLeftOutAndNoAllClear)
{
    // With a leftOut entry, the page lists it escaped inside an li and drops the all-clear
    // sentence. The rules-check sentence still appears. Without the third argument, the all-clear
    // sentence is present.
    const std::string page = market::BuyersViewPage("<p>x</p>", {}, {"Store link left out: it is <empty>"});
    EXPECT_NE(page.find("<li>Store link left out: it is &lt;empty&gt;</li>"), std::string::npos);
    EXPECT_EQ(page.find("takes this description as it is"), std::string::npos);
    EXPECT_NE(page.find("Nothing to report against the marketplace's rules."), std::string::npos);
    EXPECT_NE(market::BuyersViewPage("<p>x</p>", {}).find("takes this description as it is"), std::string::npos);

    // The page holds only its message, with neither the script name nor an iframe.
    const std::string nothing = market::NothingBuiltPage();
    EXPECT_NE(nothing.find(">Nothing built yet: press Process or Marketplace</p>"), std::string::npos);
    EXPECT_EQ(nothing.find("mScript"), std::string::npos);
    EXPECT_EQ(nothing.find("<iframe"), std::string::npos);
}

}  // namespace
