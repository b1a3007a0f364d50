/*
 * Tests how the gallery form reads its fields: item numbers, picture addresses, store links and
 * free text, each returning a FieldReading that holds either a value or a reason in whyNot. A
 * parameterized suite takes one row per input, sends it to the matching reader through Read, and
 * checks the value, the reason and Usable together. Further tests cover entity decoding and blank
 * collapsing in text, percent-encoding, and the table of marketplace sites, with their lookup by
 * code and the wording for each language.
 */
#include "gallery/FieldReading.h"
#include "gallery/MarketplaceSites.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Which reading a row of the table applies to its field.
enum class Reader { Number, Picture, Store };

// One parameterized row. The name becomes the test's name, so it must be unique and hold only
// characters that gtest allows in a name. An empty value means the reader must refuse and give
// exactly whyNot.
struct Reading {
    const char* name;
    Reader reader;
    std::string field;
    std::string value;   // empty: the field gives nothing
    std::string whyNot;  // when it gives nothing
};

// Store links are read for a seller on the UK site.
FieldReading Read(Reader reader, std::string_view field)
{
    // Every enumerator returns inside the switch, so the empty reading after it is reached only
    // for a value outside the enum.
    switch (reader) {
    case Reader::Number: return ReadItemNumber(field);
    case Reader::Picture: return ReadPictureAddress(field);
    // A bare store name or a path is resolved against the UK site's host.
    case Reader::Store: return ReadStoreLink(field, "www.ebay.co.uk");
    }
    return {};
}

class FieldReadings : public ::testing::TestWithParam<Reading> {};

TEST_P(FieldReadings, GiveTheValueOrSayWhyNot)
{
    const Reading& want = GetParam();
    const FieldReading got = Read(want.reader, want.field);
    EXPECT_EQ(got.value, want.value) << "[" << want.field << "]";
    EXPECT_EQ(got.whyNot, want.whyNot) << "[" << want.field << "]";
    // Usable must be true exactly when a value came back.
    EXPECT_EQ(got.Usable(), !want.value.empty());
}

// Reasons shared by several rows, spelled once so every row expects the same wording.
const char kNoNumber[] = "no item number found in it";
const char kNotAbsolute[] = "it is not an absolute http or https address";
const char kNotWeb[] = "it is not a web address";
// One-letter aliases keep each row of the long table on a line or two.
constexpr Reader N = Reader::Number, P = Reader::Picture, S = Reader::Store;

// Item numbers drop blanks and no-break spaces, and are taken from item links on the marketplace's
// own hosts. Links on other hosts, lookalike hosts and script addresses give no number. Pictures
// must be absolute http or https addresses without blanks, quotes or data: and script schemes.
// They are upgraded to https, their character references are decoded, and the marketplace's s-l
// size name becomes s-l500. A bare store name is percent-encoded under /str/ on the site's host.
INSTANTIATE_TEST_SUITE_P(
    FieldReading, FieldReadings,
    ::testing::Values(
        Reading{"NumberPlain", N, "250123456789", "250123456789", ""},
        Reading{"NumberBlanksAround", N, " \t250123456789 \r\n", "250123456789", ""},
        Reading{"NumberBlanksBetweenGroups", N, "2501 2345 6789", "250123456789", ""},
        Reading{"NumberNoBreakSpaceBetween", N, "2501\xC2\xA0" "23456789", "250123456789", ""},
        Reading{"NumberUsItemLink", N, "https://www.ebay.com/itm/256478912346", "256478912346", ""},
        Reading{"NumberUkLinkWithTitle", N, "https://www.ebay.co.uk/itm/Brass-Oil-Lamp-Antique/256478912346?hash=item3bb",
                "256478912346", ""},
        Reading{"NumberDeLinkWithQuery", N, "https://www.ebay.de/itm/125998877665?var=0&mkevt=1", "125998877665", ""},
        Reading{"NumberAuLinkWithoutScheme", N, "www.ebay.com.au/itm/334455667788", "334455667788", ""},
        Reading{"NumberMobileLinkTrailingSlash", N, "https://m.ebay.fr/itm/1122334455/", "1122334455", ""},
        Reading{"NumberOldViewItemLink", N, "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=110022334455",
                "110022334455", ""},
        Reading{"NumberViewItemWithEncodedAmpersand", N, "http://cgi.ebay.ca/ws/eBayISAPI.dll?ViewItem&amp;item=99887766",
                "99887766", ""},
        Reading{"NumberItemQuery", N, "https://www.ebay.it/?item=5566778899", "5566778899", ""},
        Reading{"NumberEmpty", N, "", "", "it is empty"},
        Reading{"NumberOnlyBlanks", N, "  \t ", "", "it is empty"},
        Reading{"NumberDefaultNumberText", N, "Enter eBay Item Number", "", "it still holds its default text"},
        Reading{"NumberDefaultLinkText", N, " enter ebay item LINK ", "", "it still holds its default text"},
        Reading{"NumberOtherDefaultText", N, "Related Item", "", "it still holds its default text"},
        Reading{"NumberWords", N, "my lamp", "", kNoNumber},
        Reading{"NumberItemPathWithoutNumber", N, "https://www.ebay.com/itm/", "", kNoNumber},
        Reading{"NumberTitleOnlyPath", N, "https://www.ebay.com/itm/Brass-Lamp", "", kNoNumber},
        Reading{"NumberTooDeepPath", N, "https://www.ebay.com/itm/a/b/123", "", kNoNumber},
        Reading{"NumberOffMarketplaceLink", N, "https://shop.example.com/itm/123456", "", kNoNumber},
        Reading{"NumberLookalikeHost", N, "https://ebay.com.evil.example/itm/123456", "", kNoNumber},
        Reading{"NumberScriptAddress", N, "javascript:alert(1)//www.ebay.com/itm/123", "", kNoNumber},
        Reading{"NumberMarkupAfterNumber", N, "123\"><script>alert(1)</script>", "", kNoNumber},
        Reading{"NumberNumberAndWords", N, "123 lamp", "", kNoNumber},
        Reading{"NumberTooLong", N, std::string(40, '7'), "", "it is too long for an item number"},
        Reading{"PictureMarketplaceFullSize", P, "https://i.ebayimg.com/images/g/AbC/s-l1600.jpg",
                "https://i.ebayimg.com/images/g/AbC/s-l500.jpg", ""},
        Reading{"PictureMarketplaceOverHttp", P, "http://i.ebayimg.com/images/g/AbC/s-l225.webp?set=1",
                "https://i.ebayimg.com/images/g/AbC/s-l500.webp?set=1", ""},
        Reading{"PictureMarketplaceOtherName", P, "https://i.ebayimg.com/00/s/MTYwMFgxMjAw/z/x/$_57.JPG",
                "https://i.ebayimg.com/00/s/MTYwMFgxMjAw/z/x/$_57.JPG", ""},
        Reading{"PictureElsewhereKeepsItsSize", P, "HTTP://pics.example.com/s-l1600.jpg", "https://pics.example.com/s-l1600.jpg",
                ""},
        Reading{"PictureCapturedWithReference", P, "https://i.ebayimg.com/a/s-l300.jpg?x=1&amp;y=2",
                "https://i.ebayimg.com/a/s-l500.jpg?x=1&y=2", ""},
        Reading{"PictureDefaultText", P, "Enter eBay Item Gallery Picture URL", "", "it still holds its default text"},
        Reading{"PictureEmpty", P, "", "", "it is empty"},
        Reading{"PictureRelative", P, "images/lamp.jpg", "", kNotAbsolute},
        Reading{"PictureRootRelative", P, "/images/lamp.jpg", "", kNotAbsolute},
        Reading{"PictureSchemeRelative", P, "//i.ebayimg.com/a.jpg", "", kNotAbsolute},
        Reading{"PictureData", P, "data:image/png;base64,AAAA", "", kNotAbsolute},
        Reading{"PictureScript", P, "javascript:alert(1)", "", kNotAbsolute},
        Reading{"PictureNoHost", P, "https://", "", kNotAbsolute},
        Reading{"PictureBlankInside", P, "https://i.ebayimg.com/a b.jpg", "", kNotAbsolute},
        Reading{"PictureQuoteBreakout", P, "https://x.example/a.jpg\" onerror=\"alert(1)", "", kNotAbsolute},
        Reading{"StoreHttps", S, "https://www.ebay.co.uk/str/lampshop", "https://www.ebay.co.uk/str/lampshop", ""},
        Reading{"StoreHttpUpgraded", S, " HTTP://stores.ebay.co.uk/lampshop ", "https://stores.ebay.co.uk/lampshop", ""},
        Reading{"StoreWithoutScheme", S, "stores.ebay.co.uk/me", "https://stores.ebay.co.uk/me", ""},
        Reading{"StoreOtherSiteKeepsItsHost", S, "www.ebay.de/str/lampen", "https://www.ebay.de/str/lampen", ""},
        Reading{"StorePathGoesToTheSite", S, "/str/lampshop", "https://www.ebay.co.uk/str/lampshop", ""},
        Reading{"StoreBareStoreName", S, "lamp_shop", "https://www.ebay.co.uk/str/lamp_shop", ""},
        Reading{"StoreBareStoreNameEncoded", S, "L\xC3\xB6" "ffel", "https://www.ebay.co.uk/str/L%C3%B6ffel", ""},
        Reading{"StoreEmpty", S, "", "", "it is empty"},
        Reading{"StoreDefaultText", S, "Enter eBay Store Link", "", "it still holds its default text"},
        Reading{"StoreOffMarketplace", S, "https://shop.example.com/lamps", "", "it points off the marketplace (shop.example.com)"},
        Reading{"StoreOffMarketplaceWithoutScheme", S, "shop.example.com", "",
                "it points off the marketplace (shop.example.com)"},
        Reading{"StoreMail", S, "mailto:me@example.com", "", kNotWeb},
        Reading{"StoreScript", S, "javascript:alert(1)", "", kNotWeb},
        Reading{"StoreBlankInside", S, "my lamp shop", "", kNotWeb},
        Reading{"StoreSchemeRelative", S, "//www.ebay.co.uk/str/x", "", kNotWeb}),
    [](const ::testing::TestParamInfo<Reading>& info) { return std::string(info.param.name); });

// References are decoded as inside an attribute value and only once, a lone "&" or an unknown name
// stays as typed, and runs of blanks, tabs and line breaks become one space with the ends trimmed.
TEST(FieldReading, TextIsDecodedOnceByAttributeRulesAndCollapsed)
{
    const std::pair<const char*, const char*> cases[] = {
        {"AT&T", "AT&T"},
        {"Bob&notes", "Bob&notes"},         // no reference in an attribute value
        {"Brass &amp; copper", "Brass & copper"},
        {"&amp;amp;", "&amp;"},             // once, not twice
        {"&lt;RAR&gt;", "<RAR>"},
        {"  two\t\r\nlines  ", "two lines"},
        {"Caf&eacute;", "Caf\xC3\xA9"},
    };
    for (const auto& [typed, read] : cases) EXPECT_EQ(ReadFieldText(typed).value, read) << typed;
    EXPECT_EQ(ReadFieldText("Visit eBay Store").whyNot, "it still holds its default text");
    EXPECT_EQ(ReadFieldText("").whyNot, "it is empty");
    // Default text must match the whole field, so a longer text that contains it is not treated as
    // default.
    EXPECT_FALSE(IsDefaultFieldText("Visit my eBay Store"));
}

// Only letters, digits and "-", "_", ".", "~" pass through. Every other byte, including each byte
// of a multibyte character, becomes %XX in capitals.
TEST(FieldReading, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ(PercentEncoded("lamp-shop_1.a~"), "lamp-shop_1.a~");
    EXPECT_EQ(PercentEncoded("a b&c=d/\"<"), "a%20b%26c%3Dd%2F%22%3C");
    EXPECT_EQ(PercentEncoded("\xC3\xB6"), "%C3%B6");
}

// ---------------------------------------------------------------------------
// The marketplace's sites

TEST(MarketplaceSites, EveryCodeHasItsHostAndLanguage)
{
    // The expected code, host and buy-now wording for each site, in the order MarketplaceSites
    // returns them.
    struct Site {
        const char* code;
        const char* host;
        const char* buyNow;
    };
    const Site table[] = {
        {"US", "www.ebay.com", "Bid Now / Buy Now"},
        {"UK", "www.ebay.co.uk", "Bid Now / Buy Now"},
        {"DE", "www.ebay.de", "Jetzt bieten / Sofort-Kaufen"},
        {"AU", "www.ebay.com.au", "Bid Now / Buy Now"},
        {"CA", "www.ebay.ca", "Bid Now / Buy Now"},
        {"FR", "www.ebay.fr", "Ench\xC3\xA9rir / Achat imm\xC3\xA9" "diat"},
        {"IT", "www.ebay.it", "Fai un'offerta / Compralo Subito"},
        {"ES", "www.ebay.es", "Pujar / C\xC3\xB3mpralo ya"},
        {"IE", "www.ebay.ie", "Bid Now / Buy Now"},
        {"AT", "www.ebay.at", "Jetzt bieten / Sofort-Kaufen"},
        {"CH", "www.ebay.ch", "Jetzt bieten / Sofort-Kaufen"},
    };
    // The size check comes first, so the index loop below never reads past either table.
    ASSERT_EQ(MarketplaceSites().size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const MarketplaceSite& site = MarketplaceSites()[i];
        EXPECT_EQ(site.code, table[i].code);
        EXPECT_EQ(site.host, table[i].host);
        EXPECT_EQ(site.words.buyNow, table[i].buyNow) << site.code;
        // SiteForCode must return the very entry in the table, not a copy, which is why the test
        // compares addresses.
        EXPECT_EQ(&SiteForCode(table[i].code), &site);
        EXPECT_TRUE(IsSiteCode(table[i].code));
    }
}

TEST(MarketplaceSites, UnknownCodesGiveTheUnitedStatesSite)
{
    // Empty, unknown, wrong-length, blank-containing and non-ASCII codes all fall back to the US
    // site, and none of them counts as a valid code.
    for (const char* code : {"", "XX", "USA", "G B", "\xFF"}) {
        EXPECT_EQ(SiteForCode(code).code, "US") << code;
        EXPECT_FALSE(IsSiteCode(code)) << code;
    }
    // Lookup trims blanks and ignores letter case. IsSiteCode is not checked here for this form.
    EXPECT_EQ(SiteForCode(" uk ").code, "UK");  // as a hand-edited ses2.ini may hold it
}

TEST(MarketplaceSites, EachLanguageHasWordsOfItsOwn)
{
    std::set<std::string_view> credits, otherItems;
    // Every site must fill all five words, and its credit line must include the same credited
    // name.
    for (const MarketplaceSite& site : MarketplaceSites()) {
        for (std::string_view word : {site.words.buyNow, site.words.otherItems, site.words.visitStore,
                                      site.words.viewItem, site.words.credit})
            EXPECT_FALSE(word.empty()) << site.code;
        EXPECT_NE(site.words.credit.find("Zazozur Quillet"), std::string_view::npos) << site.code;
        credits.insert(site.words.credit);
        otherItems.insert(site.words.otherItems);
    }
    // Sites that share a language share its words, so the sets hold one entry per language.
    EXPECT_EQ(credits.size(), 5u);  // English, German, French, Italian, Spanish
    EXPECT_EQ(otherItems.size(), 5u);
}

}  // namespace
