/*
 * Tests how the hosts the program talks to are loaded from a session file, and how MakerDomain
 * reduces the maker address to a bare host name. A missing file leaves the compiled-in defaults. A
 * file section overrides only the keys it sets with a non-empty value.
 */
#include "base/Hosts.h"

#include "gallery/SessionFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Session fixtures live in the session folder under QUILLET_FIXTURES.
const fs::path kFixtures = fs::path(QUILLET_FIXTURES) / "session";

TEST(HostsTest, MissingFileGivesTheDefaults) {
    const Hosts hosts = LoadHosts(SessionFile((kFixtures / "no-such-file.ini").string()));
    const Hosts defaults;
    EXPECT_EQ(hosts.item, "cgi.ebay.com");
    EXPECT_EQ(hosts.search, "search.ebay.com");
    EXPECT_EQ(hosts.images, "pics.ebaystatic.com");
    EXPECT_EQ(hosts.maker, "http://www.norvex.com");
    // A default-constructed Hosts holds the same values that LoadHosts falls back to.
    EXPECT_EQ(hosts.item, defaults.item);
    EXPECT_EQ(MakerDomain(hosts), "www.norvex.com");
}

TEST(HostsTest, SectionOverridesWhatItSets) {
    const Hosts hosts = LoadHosts(SessionFile((kFixtures / "hosts.ini").string()));
    EXPECT_EQ(hosts.item, "127.0.0.1:8080");        // names matched without regard to case
    EXPECT_EQ(hosts.search, "search.ebay.com");     // empty value keeps the default
    EXPECT_EQ(hosts.images, "127.0.0.1:8081");      // quotes dropped
    EXPECT_EQ(hosts.maker, "http://127.0.0.1:8082"); // no trailing "/"
    EXPECT_EQ(MakerDomain(hosts), "127.0.0.1");
}

// The scheme, user info, port, path and query are dropped, the brackets around an IPv6 literal are
// kept, and an address with no scheme is read as host and port alone.
TEST(HostsTest, MakerDomainDropsSchemePortAndPath) {
    struct Case {
        const char* maker;
        const char* domain;
    };
    const std::vector<Case> cases{
        {"http://www.norvex.com", "www.norvex.com"},
        {"https://www.norvex.com/galmer/help.htm", "www.norvex.com"},
        {"http://127.0.0.1:8080", "127.0.0.1"},
        {"http://localhost:8080/path?q=1", "localhost"},
        {"http://user@maker.example:81", "maker.example"},
        {"http://[::1]:8080/", "[::1]"},
        {"www.norvex.com", "www.norvex.com"},
        {"maker.example:8080", "maker.example"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // A fresh Hosts for each row, so that only its maker differs from the defaults.
        Hosts hosts;
        hosts.maker = c.maker;
        EXPECT_EQ(MakerDomain(hosts), c.domain) << c.maker;
    }
}

}  // namespace
