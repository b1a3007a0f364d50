#include "gallery/FieldReading.h"
#include "gallery/MarketplaceSites.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct Reading {
    const char* name;
    std::string field;
    std::string value;   // empty: the field gives nothing
    std::string whyNot;  // when it gives nothing
};

std::string CaseName(const ::testing::TestParamInfo<Reading>& info)
{
    return info.param.name;
}

void ExpectReading(const FieldReading& got, const Reading& want)
{
    EXPECT_EQ(got.value, want.value) << "[" << want.field << "]";
    EXPECT_EQ(got.whyNot, want.whyNot) << "[" << want.field << "]";
    EXPECT_EQ(got.Usable(), !want.value.empty());
}

class ItemNumberReading : public ::testing::TestWithParam<Reading> {};

TEST_P(ItemNumberReading, GivesTheNumberOrSaysWhyNot)
{
    ExpectReading(ReadItemNumber(GetParam().field), GetParam());
}

const char kNoNumber[] = "no item number found in it";

INSTANTIATE_TEST_SUITE_P(
    FieldReading, ItemNumberReading,
    ::testing::Values(
        Reading{"Plain", "250123456789", "250123456789", ""},
        Reading{"BlanksAround", " \t250123456789 \r\n", "250123456789", ""},
        Reading{"BlanksBetweenGroups", "2501 2345 6789", "250123456789", ""},
        Reading{"NoBreakSpaceBetween", "2501\xC2\xA0" "23456789", "250123456789", ""},
        Reading{"UsItemLink", "https://www.ebay.com/itm/256478912346", "256478912346", ""},
        Reading{"UkLinkWithTitle", "https://www.ebay.co.uk/itm/Brass-Oil-Lamp-Antique/256478912346?hash=item3bb",
                "256478912346", ""},
        Reading{"DeLinkWithQuery", "https://www.ebay.de/itm/125998877665?var=0&mkevt=1", "125998877665", ""},
        Reading{"AuLinkWithoutScheme", "www.ebay.com.au/itm/334455667788", "334455667788", ""},
        Reading{"MobileLinkTrailingSlash", "https://m.ebay.fr/itm/1122334455/", "1122334455", ""},
        Reading{"OldViewItemLink", "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=110022334455",
                "110022334455", ""},
        Reading{"ViewItemWithEncodedAmpersand", "http://cgi.ebay.ca/ws/eBayISAPI.dll?ViewItem&amp;item=99887766",
                "99887766", ""},
        Reading{"ItemQuery", "https://www.ebay.it/?item=5566778899", "5566778899", ""},
        Reading{"Empty", "", "", "it is empty"},
        Reading{"OnlyBlanks", "  \t ", "", "it is empty"},
        Reading{"DefaultNumberText", "Enter eBay Item Number", "", "it still holds its default text"},
        Reading{"DefaultLinkText", " enter ebay item LINK ", "", "it still holds its default text"},
        Reading{"OtherDefaultText", "Related Item", "", "it still holds its default text"},
        Reading{"Words", "my lamp", "", kNoNumber},
        Reading{"ItemPathWithoutNumber", "https://www.ebay.com/itm/", "", kNoNumber},
        Reading{"TitleOnlyPath", "https://www.ebay.com/itm/Brass-Lamp", "", kNoNumber},
        Reading{"TooDeepPath", "https://www.ebay.com/itm/a/b/123", "", kNoNumber},
        Reading{"OffMarketplaceLink", "https://shop.example.com/itm/123456", "", kNoNumber},
        Reading{"LookalikeHost", "https://ebay.com.evil.example/itm/123456", "", kNoNumber},
        Reading{"ScriptAddress", "javascript:alert(1)//www.ebay.com/itm/123", "", kNoNumber},
        Reading{"MarkupAfterNumber", "123\"><script>alert(1)</script>", "", kNoNumber},
        Reading{"NumberAndWords", "123 lamp", "", kNoNumber},
        Reading{"TooLong", std::string(40, '7'), "", "it is too long for an item number"}),
    CaseName);

class PictureReading : public ::testing::TestWithParam<Reading> {};

TEST_P(PictureReading, GivesAnHttpsAddressOrSaysWhyNot)
{
    ExpectReading(ReadPictureAddress(GetParam().field), GetParam());
}

const char kNotAbsolute[] = "it is not an absolute http or https address";

INSTANTIATE_TEST_SUITE_P(
    FieldReading, PictureReading,
    ::testing::Values(
        Reading{"MarketplaceFullSize", "https://i.ebayimg.com/images/g/AbC/s-l1600.jpg",
                "https://i.ebayimg.com/images/g/AbC/s-l500.jpg", ""},
        Reading{"MarketplaceOverHttp", "http://i.ebayimg.com/images/g/AbC/s-l225.webp?set=1",
                "https://i.ebayimg.com/images/g/AbC/s-l500.webp?set=1", ""},
        Reading{"MarketplaceOtherName", "https://i.ebayimg.com/00/s/MTYwMFgxMjAw/z/x/$_57.JPG",
                "https://i.ebayimg.com/00/s/MTYwMFgxMjAw/z/x/$_57.JPG", ""},
        Reading{"ElsewhereKeepsItsSize", "HTTP://pics.example.com/s-l1600.jpg", "https://pics.example.com/s-l1600.jpg",
                ""},
        Reading{"CapturedWithReference", "https://i.ebayimg.com/a/s-l300.jpg?x=1&amp;y=2",
                "https://i.ebayimg.com/a/s-l500.jpg?x=1&y=2", ""},
        Reading{"DefaultText", "Enter eBay Item Gallery Picture URL", "", "it still holds its default text"},
        Reading{"Empty", "", "", "it is empty"},
        Reading{"Relative", "images/lamp.jpg", "", kNotAbsolute},
        Reading{"RootRelative", "/images/lamp.jpg", "", kNotAbsolute},
        Reading{"SchemeRelative", "//i.ebayimg.com/a.jpg", "", kNotAbsolute},
        Reading{"Data", "data:image/png;base64,AAAA", "", kNotAbsolute},
        Reading{"Script", "javascript:alert(1)", "", kNotAbsolute},
        Reading{"NoHost", "https://", "", kNotAbsolute},
        Reading{"BlankInside", "https://i.ebayimg.com/a b.jpg", "", kNotAbsolute},
        Reading{"QuoteBreakout", "https://x.example/a.jpg\" onerror=\"alert(1)", "", kNotAbsolute}),
    CaseName);

class StoreLinkReading : public ::testing::TestWithParam<Reading> {};

// Read for a seller on the UK site.
TEST_P(StoreLinkReading, GivesAnHttpsMarketplaceAddressOrSaysWhyNot)
{
    ExpectReading(ReadStoreLink(GetParam().field, "www.ebay.co.uk"), GetParam());
}

const char kNotWeb[] = "it is not a web address";

INSTANTIATE_TEST_SUITE_P(
    FieldReading, StoreLinkReading,
    ::testing::Values(
        Reading{"Https", "https://www.ebay.co.uk/str/lampshop", "https://www.ebay.co.uk/str/lampshop", ""},
        Reading{"HttpUpgraded", " HTTP://stores.ebay.co.uk/lampshop ", "https://stores.ebay.co.uk/lampshop", ""},
        Reading{"WithoutScheme", "stores.ebay.co.uk/me", "https://stores.ebay.co.uk/me", ""},
        Reading{"OtherSiteKeepsItsHost", "www.ebay.de/str/lampen", "https://www.ebay.de/str/lampen", ""},
        Reading{"PathGoesToTheSite", "/str/lampshop", "https://www.ebay.co.uk/str/lampshop", ""},
        Reading{"BareStoreName", "lamp_shop", "https://www.ebay.co.uk/str/lamp_shop", ""},
        Reading{"BareStoreNameEncoded", "L\xC3\xB6" "ffel", "https://www.ebay.co.uk/str/L%C3%B6ffel", ""},
        Reading{"Empty", "", "", "it is empty"},
        Reading{"DefaultText", "Enter eBay Store Link", "", "it still holds its default text"},
        Reading{"OffMarketplace", "https://shop.example.com/lamps", "", "it points off the marketplace (shop.example.com)"},
        Reading{"OffMarketplaceWithoutScheme", "shop.example.com", "",
                "it points off the marketplace (shop.example.com)"},
        Reading{"Mail", "mailto:me@example.com", "", kNotWeb},
        Reading{"Script", "javascript:alert(1)", "", kNotWeb},
        Reading{"BlankInside", "my lamp shop", "", kNotWeb},
        Reading{"SchemeRelative", "//www.ebay.co.uk/str/x", "", kNotWeb}),
    CaseName);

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
    EXPECT_FALSE(IsDefaultFieldText("Visit my eBay Store"));
}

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
    ASSERT_EQ(MarketplaceSites().size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const MarketplaceSite& site = MarketplaceSites()[i];
        EXPECT_EQ(site.code, table[i].code);
        EXPECT_EQ(site.host, table[i].host);
        EXPECT_EQ(site.words.buyNow, table[i].buyNow) << site.code;
        EXPECT_EQ(&SiteForCode(table[i].code), &site);
        EXPECT_TRUE(IsSiteCode(table[i].code));
    }
}

TEST(MarketplaceSites, UnknownCodesGiveTheUnitedStatesSite)
{
    for (const char* code : {"", "XX", "USA", "G B", "\xFF"}) {
        EXPECT_EQ(SiteForCode(code).code, "US") << code;
        EXPECT_FALSE(IsSiteCode(code)) << code;
    }
    EXPECT_EQ(SiteForCode(" uk ").code, "UK");  // as a hand-edited ses2.ini may hold it
}

TEST(MarketplaceSites, EachLanguageHasWordsOfItsOwn)
{
    std::set<std::string_view> credits, otherItems;
    for (const MarketplaceSite& site : MarketplaceSites()) {
        for (std::string_view word : {site.words.buyNow, site.words.otherItems, site.words.visitStore,
                                      site.words.viewItem, site.words.credit})
            EXPECT_FALSE(word.empty()) << site.code;
        EXPECT_NE(site.words.credit.find("Zazozur Quillet"), std::string_view::npos) << site.code;
        credits.insert(site.words.credit);
        otherItems.insert(site.words.otherItems);
    }
    EXPECT_EQ(credits.size(), 5u);  // English, German, French, Italian, Spanish
    EXPECT_EQ(otherItems.size(), 5u);
}

}  // namespace
