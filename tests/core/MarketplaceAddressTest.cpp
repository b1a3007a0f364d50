#include "marketplace/Addresses.h"
#include "marketplace/ParseCost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace market;

TEST(MarketplaceAddressTest, SchemeIsReadAfterBlanksAndControlsAreDropped) {
    struct Case {
        const char* value;
        const char* scheme;
    };
    for (const Case& c : {Case{"https://www.ebay.com/", "https"}, Case{" JavaScript:alert(1)", "javascript"},
                          Case{"java\tscr\nipt:x", "javascript"}, Case{"\x01\x1Fvbscript:x", "vbscript"},
                          Case{"/itm/1", ""}, Case{"#top", ""}, Case{"itm:1/x", "itm"}, Case{"1http://x", ""},
                          Case{"ht_tp://x", ""}, Case{"", ""}, Case{"mailto", ""}}) {
        EXPECT_EQ(SchemeOf(CompactAddress(c.value)), c.scheme) << c.value;
    }
}

TEST(MarketplaceAddressTest, HostIsTheOneABrowserWouldContact) {
    struct Case {
        const char* address;
        const char* host;
    };
    for (const Case& c : {Case{"https://www.ebay.com/itm/1", "www.ebay.com"},
                          Case{"HTTPS://WWW.EBAY.COM./", "www.ebay.com"},
                          Case{"https://www.ebay.com:443/x?y#z", "www.ebay.com"},
                          Case{"https://user:pw@evil.example/", "evil.example"},
                          Case{"https://www.ebay.com@evil.example", "evil.example"},
                          Case{"https://evil.example\\@www.ebay.com/", "evil.example"},
                          Case{"https://evil.example?@www.ebay.com/", "evil.example"},
                          Case{"https://evil.example#@www.ebay.com/", "evil.example"},
                          Case{"https:\\\\evil.example", "evil.example"},
                          Case{"http:evil.example/x", "evil.example"},
                          Case{"//evil.example/x", "evil.example"},
                          Case{"\\/evil.example", "evil.example"},
                          Case{"https://%65vil.example/", "evil.example"},
                          Case{"https://[::1]:8080/", "[::1]"},
                          Case{"/itm/1", ""},
                          Case{"mailto:a@b", ""}}) {
        EXPECT_EQ(HostOf(CompactAddress(c.address)), c.host) << c.address;
    }
}

TEST(MarketplaceAddressTest, MarketplaceHostsAreItsCountrySitesAndTheirSubdomains) {
    for (const char* host : {"ebay.com", "www.ebay.com", "cgi.ebay.com", "www.ebay.co.uk", "ebay.de",
                             "www.ebay.com.au", "i.ebayimg.com"})
        EXPECT_TRUE(IsMarketplaceHost(host)) << host;
    for (const char* host : {"", "evil.example", "notebay.com", "ebay.com.evil.example", "ebay.co", "ebay",
                             "www.ebay.example", "ebay.com:80", "127.0.0.1", ".ebay.com.", "uk"})
        EXPECT_FALSE(IsMarketplaceHost(host)) << host;
}

TEST(MarketplaceAddressTest, PictureDataIsTheImageMediaTypesOnly) {
    EXPECT_TRUE(IsPictureData("data:image/png;base64,AAAA"));
    EXPECT_TRUE(IsPictureData("DATA:Image/GIF,x"));
    EXPECT_FALSE(IsPictureData("data:text/html,<script>x</script>"));
    EXPECT_FALSE(IsPictureData("data:,image/"));
    EXPECT_FALSE(IsPictureData("https://x/image/"));
}

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ParseCostTest, OrdinaryMarkupIsAffordableWhole) {
    for (const std::string& html :
         {std::string(), std::string("plain text without tags"),
          Repeated("<div><p>x<p>y<li>z<br><img src=a.jpg><font size=2>t</font></div>\n", 50000),
          Repeated("<tr><td>x<td>y", 100000), "<!--" + Repeated("<div>", 100000) + "-->",
          Repeated("</div>", 100000)}) {
        EXPECT_EQ(AffordableLength(html), html.size()) << html.substr(0, 60);
    }
}

TEST(ParseCostTest, ThousandsOfUnclosedElementsAreCutBeforeTheTagThatPassesTheLimit) {
    const std::string html = "<p>start</p>" + Repeated("<span>", 100000);
    const std::size_t affordable = AffordableLength(html);
    EXPECT_LT(affordable, html.size());
    EXPECT_GT(affordable, 12u);
    EXPECT_EQ(html.compare(affordable, 6, "<span>"), 0);
    // A comment that the parser may end early does not hide what follows it.
    const std::string early = "<!-->" + Repeated("<b x>", 100000) + "-->";
    EXPECT_LT(AffordableLength(early), early.size());
}

TEST(ParseCostTest, TheLimitIsTheEstimatedWork) {
    // n nested elements cost 1 + 2 + ... + n.
    EXPECT_EQ(AffordableLength(Repeated("<div>", 10), 55), 50u);
    EXPECT_EQ(AffordableLength(Repeated("<div>", 10), 54), 45u);
}

}  // namespace
