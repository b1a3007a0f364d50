/*
 * Checks the address helpers from browser/Address.h: NavigationAddress turning local paths into
 * percent-encoded file: URIs while passing addresses with a scheme through up to a length limit,
 * FilePathOfUri undoing it, CurrentDirectoryFile, IsUndeclaredWindows1252File and StartPagePath.
 * The file-based tests build real files under directories from mkdtemp and change the process's
 * current directory, then restore it. This shared current directory means they must not run
 * alongside other code that relies on it.
 */
#include "browser/Address.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// One table row: the text handed to NavigationAddress and the exact string it must return.
struct AddressCase {
    std::string given;
    std::string expected;
};

class NavigationAddressTest : public ::testing::TestWithParam<AddressCase> {};

// Each row in the Values list below runs as a separate test through GetParam.
TEST_P(NavigationAddressTest, ConvertsAsThePaneNeedsIt)
{
    EXPECT_EQ(NavigationAddress(GetParam().given), GetParam().expected);
}

// The rows cover an http address kept unchanged, a space, multibyte UTF-8, the reserved characters
// #, ? and % each encoded, the empty string staying empty and about:blank kept as given.
INSTANTIATE_TEST_SUITE_P(
    Addresses, NavigationAddressTest,
    ::testing::Values(
        AddressCase{"http://127.0.0.1:8080/ws/eBayISAPI.dll?ViewItem&item=12",
                    "http://127.0.0.1:8080/ws/eBayISAPI.dll?ViewItem&item=12"},
        AddressCase{"/tmp/work dir/startup.htm", "file:///tmp/work%20dir/startup.htm"},
        AddressCase{"/tmp/Kl\xC3\xA9" "e/previewWin.htm", "file:///tmp/Kl%C3%A9e/previewWin.htm"},
        AddressCase{"/tmp/a#b?c%d.htm", "file:///tmp/a%23b%3Fc%25d.htm"},
        AddressCase{"", ""},
        AddressCase{"about:blank", "about:blank"}));

// At the limit the address comes back whole, and one unit more gives the empty string rather than
// a cut-down address.
TEST(NavigationAddressLimit, PassesExactly2998UnitsAndDropsLonger)
{
    const std::string prefix = "http://127.0.0.1/";
    // The prefix is 17 characters, so 2981 letters bring the total to exactly 2998.
    const std::string at = prefix + std::string(2998 - prefix.size(), 'a');
    const std::string over = at + "a";
    EXPECT_EQ(NavigationAddress(at), at);
    EXPECT_EQ(NavigationAddress(over), "");
}

TEST(NavigationAddressLimit, CountsUtf16UnitsNotBytes)
{
    // "é" is two bytes but one unit; U+1F600 is four bytes and two units.
    const std::string accented = "http://h/" + std::string() + [] {
        std::string s;
        // 2989 two-byte characters are 5978 bytes but only 2989 units, so a byte count would
        // reject this address.
        for (int i = 0; i < 2989; ++i) s += "\xC3\xA9";
        return s;
    }();
    EXPECT_EQ(NavigationAddress(accented), accented);  // 9 + 2989 = 2998 units
    std::string emoji = "http://h/";
    // Each four-byte character counts as two units, giving 9 + 2990 = 2999, one unit over the
    // limit.
    for (int i = 0; i < 1495; ++i) emoji += "\xF0\x9F\x98\x80";  // 9 + 2990 units
    EXPECT_EQ(NavigationAddress(emoji), "");
}

// Even at "/" only one slash joins the directory and the name, so the result is "/startup.htm" and
// not "//startup.htm".
TEST(CurrentDirectoryFile, JoinsTheCurrentDirectoryWithSlash)
{
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path("/tmp");
    EXPECT_EQ(CurrentDirectoryFile("startup.htm"), "/tmp/startup.htm");
    std::filesystem::current_path("/");
    EXPECT_EQ(CurrentDirectoryFile("startup.htm"), "/startup.htm");
    std::filesystem::current_path(old);
}

// The round trip must restore spaces, #, % and UTF-8 bytes exactly. A scheme in capitals and the
// host localhost are accepted, query and fragment are dropped, and any other host or scheme gives
// the empty string.
TEST(FilePathOfUri, UndoesTheFileUriTheAddressBecame)
{
    const std::string path = "/tmp/a b/caf\xC3\xA9 #1%.htm";
    EXPECT_EQ(FilePathOfUri(NavigationAddress(path)), path);
    EXPECT_EQ(FilePathOfUri("FILE://localhost/x/y.htm"), "/x/y.htm");
    EXPECT_EQ(FilePathOfUri("file:///x/y.htm?q=1#top"), "/x/y.htm");
    EXPECT_EQ(FilePathOfUri("file:///x/100%"), "/x/100%");  // a stray % stays as it is
    EXPECT_EQ(FilePathOfUri("file://server/share/y.htm"), "");
    EXPECT_EQ(FilePathOfUri("http://127.0.0.1/y.htm"), "");
    EXPECT_EQ(FilePathOfUri(""), "");
}

TEST(UndeclaredWindows1252File, ReadsTheFileAnAddressNames)
{
    // mkdtemp rewrites the XXXXXX in the buffer, so it needs the string's writable data.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-charset-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data());
    // Neither file declares a charset. The first holds bytes that are not valid UTF-8 and the
    // second valid UTF-8, so the two must be told apart by their bytes.
    std::ofstream(dir / "latin1 file.htm", std::ios::binary) << "<p>Caf\xE9";
    std::ofstream(dir / "utf8.htm", std::ios::binary) << "<p>Caf\xC3\xA9";
    EXPECT_TRUE(IsUndeclaredWindows1252File(NavigationAddress((dir / "latin1 file.htm").string())));
    EXPECT_FALSE(IsUndeclaredWindows1252File(NavigationAddress((dir / "utf8.htm").string())));
    // A missing file, a directory and an http address all give false rather than an error.
    EXPECT_FALSE(IsUndeclaredWindows1252File(NavigationAddress((dir / "missing.htm").string())));
    EXPECT_FALSE(IsUndeclaredWindows1252File(NavigationAddress(dir.string())));  // a directory
    EXPECT_FALSE(IsUndeclaredWindows1252File("http://127.0.0.1/latin1.htm"));
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Builds a fake tree with work as the current directory and usr/lib/quillet beside
// usr/share/quillet. The program path given to StartPagePath lies in usr/lib/quillet, though that
// file is never created.
class StartPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "quillet-start-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        std::filesystem::create_directories(root_ / "work");
        std::filesystem::create_directories(root_ / "usr" / "lib" / "quillet");
        std::filesystem::create_directories(root_ / "usr" / "share" / "quillet");
        std::filesystem::current_path(root_ / "work");
    }
    // The old directory is restored before the tree is removed, so the process is not left
    // standing in a deleted directory.
    void TearDown() override
    {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(root_);
    }
    // Only the page's existence matters to the lookups, so a minimal page is enough.
    static void Touch(const std::filesystem::path& path) { std::ofstream(path) << "<html></html>"; }

    std::filesystem::path old_, root_;
};

// The current directory removed from under the process: no path can name it,
// so a file in it is only its name (creating it fails there), never one in "/".
TEST_F(StartPageTest, ADeletedCurrentDirectoryIsNeverTakenForTheRoot)
{
    // After the removal no path names the current directory, so CurrentDirectoryFile gives back
    // the bare name.
    std::filesystem::current_path(root_ / "work");
    std::filesystem::remove_all(root_ / "work");
    EXPECT_EQ(CurrentDirectoryFile("previewWin.htm"), "previewWin.htm");
    EXPECT_FALSE(std::ofstream(CurrentDirectoryFile("previewWin.htm")));

    const std::string program = (root_ / "usr" / "lib" / "quillet" / "quillet").string();
    // With the current directory gone and no shipped copy, the result is empty instead of a path
    // in the current directory.
    EXPECT_EQ(StartPagePath(program), "") << "nothing to show: a blank page";
    Touch(root_ / "usr" / "share" / "quillet" / "startup.htm");
    EXPECT_EQ(StartPagePath(program), (root_ / "usr" / "share" / "quillet" / "startup.htm").string());
}

// The order is work, then usr/lib/quillet, then usr/share/quillet. Each Touch below adds a copy
// that ranks higher than the last, so the result moves up one place each time.
TEST_F(StartPageTest, PrefersTheCurrentDirectoryThenTheShippedCopies)
{
    const std::string program = (root_ / "usr" / "lib" / "quillet" / "quillet").string();
    const std::string inWork = (root_ / "work" / "startup.htm").string();
    EXPECT_EQ(StartPagePath(program), inWork);  // nothing anywhere: the engine shows its error page

    Touch(root_ / "usr" / "share" / "quillet" / "startup.htm");
    EXPECT_EQ(StartPagePath(program), (root_ / "usr" / "share" / "quillet" / "startup.htm").string());

    Touch(root_ / "usr" / "lib" / "quillet" / "startup.htm");
    EXPECT_EQ(StartPagePath(program), (root_ / "usr" / "lib" / "quillet" / "startup.htm").string());

    Touch(root_ / "work" / "startup.htm");
    EXPECT_EQ(StartPagePath(program), inWork);
}

}  // namespace
