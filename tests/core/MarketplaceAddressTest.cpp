/*
 * Checks the address helpers against tables of inputs. Each scheme and host case first passes
 * through CompactAddress, so the expected value is what is read after blanks and control bytes are
 * dropped. IsMarketplaceHost and IsPictureData are called directly on literal strings. Each row
 * streams its input into the failure message.
 */
#include "marketplace/Addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace market;

// A scheme must start with a letter and end at a colon. So "1http" and "ht_tp" give empty, as do
// paths, fragments and a bare "mailto". The scheme is returned in lower case.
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

// Backslashes count as slashes. A "\\", "?" or "#" ends the host before a later "@", but user info
// before an "@" is skipped. Percent escapes are decoded, the case and a trailing dot are folded
// away, and ports are cut. An IPv6 literal keeps its brackets.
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
    // Rejects lookalikes, hosts that only start with a site name, wrong suffixes, ports, IP
    // addresses, dotted edges and the empty host.
    for (const char* host : {"", "evil.example", "notebay.com", "ebay.com.evil.example", "ebay.co", "ebay",
                             "www.ebay.example", "ebay.com:80", "127.0.0.1", ".ebay.com.", "uk"})
        EXPECT_FALSE(IsMarketplaceHost(host)) << host;
}

TEST(MarketplaceAddressTest, PictureDataIsTheImageMediaTypesOnly) {
    EXPECT_TRUE(IsPictureData("data:image/png;base64,AAAA"));
    EXPECT_TRUE(IsPictureData("DATA:Image/GIF,x"));
    // Only the media type before the comma counts, and it must begin with image/.
    EXPECT_FALSE(IsPictureData("data:text/html,<script>x</script>"));
    EXPECT_FALSE(IsPictureData("data:,image/"));
    EXPECT_FALSE(IsPictureData("https://x/image/"));
}

}  // namespace
