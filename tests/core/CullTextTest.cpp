/*
 * Checks the text-culling functions on hand-built pages. FindPos and CutText count 1-based
 * characters, where a stray byte or a character outside the BMP is one character.
 * NormalizeLineBreaks turns every LF, lone CR and CR LF into CR LF. CullTitleAndSubtitle cuts an
 * upper-cased title and subtitle between fixed markers inside character windows, and ExtractPicURL
 * picks an image address after an email link or else returns the fallback. Title cases run through
 * ExpectCulled and picture cases through ExpectPicture against one fallback built once.
 * ReadWorkFile is tested inside a temporary directory that each test enters and leaves again.
 */
#include "capture/CullText.h"

#include "base/Errors.h"
#include "base/Utf8Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using cull::CharPos;

// Gives an empty string for a count of 0 or less. The window tests repeat "é" with it, which moves
// positions by one character per copy while the byte length grows by two.
std::string Repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// ---------------------------------------------------------------------------
// FindPos and CutText

struct FindCase {
    std::string text, marker;
    // The 1-based character position where the first match starts, or 0 when there is none. An
    // empty marker or an empty text also gives 0, as the table shows.
    CharPos expected;
};

// Worked case: in "héllo wörld" the characters h, é, l, l, o and the blank take positions 1 to 6,
// so "wö" starts at character 7 although it starts at byte 8.
TEST(CullFindPos, FindsTheFirstOccurrenceCountingCharacters)
{
    const FindCase cases[] = {
        {"abcabc", "bc", 2},
        {"aXa", "a", 1},
        {"abc", "c", 3},
        {"abc", "x", 0},
        {"abc", "", 0},
        {"", "a", 0},
        {"", "", 0},
        {"ab", "abc", 0},
        {"héllo wörld", "wö", 7},
        {"a\xFF" "b", "b", 3},            // a stray byte is one character
        {"a\xF0\x9F\x98\x80" "b", "b", 3},  // so is a character outside the BMP
        // A marker that is not valid UTF-8 compares as characters: its stray
        // byte does not match the tail of "é" ...
        {"é", "\xA9", 0},
        // ... but does match the same stray byte standing on its own.
        {"é\xA9", "\xA9", 2},
    };
    for (const auto& c : cases) {
        // The table has no case names, so the trace prints the text and the marker of a failing
        // case.
        SCOPED_TRACE("text \"" + c.text + "\", marker \"" + c.marker + "\"");
        EXPECT_EQ(cull::FindPos(c.text, c.marker), c.expected);
    }
}

struct CutCase {
    std::string text;
    // start is 1-based and a value below 1 counts as 1. A count below 1 cuts nothing, and a cut
    // that runs past the end stops there.
    CharPos start, count;
    std::string expected;
};

// Worked case: "abcdef" from 5 for 10 stops at the end and gives "ef". From 6 it still gives "f",
// and from 7 it starts past the six characters and gives nothing.
TEST(CullCutText, CutsCharactersFromStart)
{
    const CutCase cases[] = {
        {"abcdef", 2, 3, "bcd"},
        {"abcdef", 1, 6, "abcdef"},
        {"abcdef", 5, 10, "ef"},
        {"abcdef", 6, 1, "f"},
        {"abcdef", 7, 1, ""},    // start beyond the end
        {"abcdef", 100, 5, ""},
        {"abcdef", 0, 2, "ab"},  // a start below 1 counts as 1
        {"abcdef", -5, 2, "ab"},
        {"abcdef", 2, 0, ""},    // a count below 1 gives nothing
        {"abcdef", 2, -1, ""},
        {"abcdef", -3, -3, ""},
        {"", 1, 5, ""},
        {"čéšť", 2, 2, "éš"},
        {"a\xFF" "bc", 2, 2, "\xFF" "b"},
        {"a\xF0\x9F\x98\x80" "b", 2, 1, "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\", start " + std::to_string(c.start) + ", count " +
                     std::to_string(c.count));
        EXPECT_EQ(cull::CutText(c.text, c.start, c.count), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Line breaks

TEST(CullNormalizeLineBreaks, MakesEveryKindOfLineBreakOneCrLf)
{
    // Only CR followed by LF is read as one break, so "\n\r" is two breaks and becomes two CR LF
    // pairs.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"\n\r", "\r\n\r\n"},     // LF then CR: two line breaks
        {"\r\r\n", "\r\n\r\n"},   // lone CR, then a pair
        {"\n\n", "\r\n\r\n"},
        {"x\n", "x\r\n"},
        {"\r", "\r\n"},
        {"", ""},
        {"no breaks é", "no breaks é"},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(cull::NormalizeLineBreaks(raw), expected);
}

// ---------------------------------------------------------------------------
// Title and subtitle

std::string TitlePage(std::string_view afterMarker)
{
    // Puts the title marker in front of the text, so each case's string begins exactly where the
    // title window begins.
    return "<html><body><h1 class=\"itemTitle\">" + std::string(afterMarker);
}

struct TitleCase {
    const char* what;
    std::string page;
    std::string title, subtitle;
};

// Cuts both texts from the page and compares them with the case; the trace labels any failure with
// the case's description.
void ExpectCulled(const TitleCase& c)
{
    SCOPED_TRACE(c.what);
    const cull::CulledTitle culled = cull::CullTitleAndSubtitle(c.page);
    EXPECT_EQ(culled.title, c.title);
    EXPECT_EQ(culled.subtitle, c.subtitle);
}

// Worked case: "Brass lamp" runs up to </h1>. The three characters "<b>" after it are dropped, and
// the subtitle runs to </b>. Both are then upper-cased, markup and entities included. The four
// dots before <td align matter only in the cases without </b>.
TEST(CullTitleAndSubtitle, CutsBothInCapitals)
{
    const TitleCase cases[] = {
        {"plain", TitlePage("Brass lamp</h1><b>Green shade</b>....<td align=\"left\">x"),
         "BRASS LAMP", "GREEN SHADE"},
        {"title marker in other letter case",
         "<H1 Class=\"ITEMtitle\">Brass lamp</h1><b>Green shade</b>....<td align=1>",
         "BRASS LAMP", "GREEN SHADE"},
        {"table cell in mixed case", TitlePage("Lamp</h1><b>Shade</b>....<Td aLIGN=1>"), "LAMP",
         "SHADE"},
        {"accented letters", TitlePage("Café crème brûlée</h1><b>Fraîche édition</b>....<td align=1>"),
         "CAFÉ CRÈME BRÛLÉE", "FRAÎCHE ÉDITION"},
        {"markup, entities and line breaks stay",
         TitlePage("Lamp &amp; <i>shade</i>\r\nnew</h1><b>Sub &quot;x&quot; <br>\r\nmore</b>....<td align=1>"),
         "LAMP &AMP; <I>SHADE</I>\r\nNEW", "SUB &QUOT;X&QUOT; <BR>\r\nMORE"},
        {"three characters after </H1> are dropped", TitlePage("Lamp</h1>ABCDEF</b>....<td align=1>"),
         "LAMP", "DEF"},
        {"four characters before <TD ALIGN are dropped",
         TitlePage("Lamp</h1>xyzSubtitle1234<td align=1>"), "LAMP", "SUBTITLE"},
        {"stray bytes are kept",
         TitlePage("Lamp\xFF</h1>xyzS\xFE" "ub</b>....<td align=1>"), "LAMP\xFF", "S\xFE" "UB"},
        {"first title marker counts",
         TitlePage("One</h1>xyzA</b>....<td align=1><h1 class=\"itemTitle\">Two</h1>xyzB</b>....<td align=1>"),
         "ONE", "A"},
    };
    for (const auto& c : cases) ExpectCulled(c);
}

// Worked case: with no title marker the window starts at character 22. "0123456789abcdefghijk" is
// 21 characters, so "Lamp" is the first text read, and </h1>, "xyz" and </b> then apply as usual.
TEST(CullTitleAndSubtitle, FollowsTheRulesWhenMarkersAreMissing)
{
    const TitleCase cases[] = {
        {"no title marker: the window is characters 22 to 521",
         "0123456789abcdefghijkLamp</h1>xyzSub</b>....<td align=1>", "LAMP", "SUB"},
        {"no title marker, page shorter than 22 characters", "<td align=1></h1></b>", "", ""},
        {"no <TD ALIGN", TitlePage("Lamp</h1><b>Shade</b></td>"), "", ""},
        {"<TD ALIGN at position 1", TitlePage("<td align=1>Lamp</h1><b>Shade</b>"), "", ""},
        {"<TD ALIGN at position 5", TitlePage("1234<td align=1>Lamp</h1><b>Shade</b>"), "", ""},
        {"no </H1>: subtitle from the 8th character", TitlePage("1234567Subtitle</b>....<td align=1>"),
         "", "SUBTITLE"},
        {"</H1> only after <TD ALIGN", TitlePage("1234567Lamp</b>....<td align=1></h1>"), "", "LAMP"},
        {"</B> only after <TD ALIGN", TitlePage("Lamp</h1>xyzShade....<td align=1></b>"), "LAMP", "SHADE"},
        {"no </B>: the subtitle is the whole 400-character window",
         TitlePage("T</h1>xyz" + Repeat("s", 450) + "....<td align=1>"), "T", Repeat("S", 400)},
    };
    for (const auto& c : cases) ExpectCulled(c);
}

TEST(CullTitleAndSubtitle, TableCellMustLieWhollyWithin500Characters)
{
    // The text after the title marker is "Lamp</h1>xyzSub</b>" (19 characters),
    // n accented letters, then "<td align": it spans characters 20 + n to 28 + n.
    const auto page = [](int n) { return TitlePage("Lamp</h1>xyzSub</b>" + Repeat("é", n) + "<td align=1>"); };
    // With n = 472 the cell's last character is 28 + 472 = 500, just inside the limit. One more
    // letter puts it at 501, and then both texts come out empty.
    ExpectCulled({"ends at character 500", page(472), "LAMP", "SUB"});
    ExpectCulled({"ends at character 501", page(473), "", ""});
}

TEST(CullTitleAndSubtitle, LineBreakCountsAsTwoCharacters)
{
    // After "</h1>" come a line break and "ab": with the break as CR LF, the
    // three dropped characters are CR, LF and "a".
    for (const char* lineBreak : {"\n", "\r", "\r\n"}) {
        const std::string raw =
            "<h1 class=\"itemTitle\">Lamp</h1>" + std::string(lineBreak) + "abSub</b>....<td align=1>";
        // The page is normalised first, as ReadWorkFile does, so LF, CR and CR LF all become the
        // same two characters ahead of "ab".
        ExpectCulled({lineBreak, cull::NormalizeLineBreaks(raw), "LAMP", "BSUB"});
    }
}

TEST(CullTitleAndSubtitle, MatchesLettersWhoseCapitalIsAscii)
{
    // Dotless i and long s have "I" and "S" as capitals, so the upper-cased
    // page reads the markers here. Both take two bytes, so the window must
    // start after the characters matched, not after 22 bytes.
    if (utf8::UpperChar(U'\u0131') != U'I' || utf8::UpperChar(U'\u017F') != U'S')
        GTEST_SKIP() << "the locale keeps dotless i or long s as they are";
    // Once upper-cased, this page reads <H1 CLASS="ITEMTITLE"> and <TD ALIGN, so both texts come
    // out as in the plain case although every marker is spelled with two-byte letters.
    ExpectCulled({"dotless i and long s",
                  "<h1 claſſ=\"ıtemtıtle\">Lamp</h1>xyzSub</b>....<td alıgn=1>", "LAMP", "SUB"});
}

TEST(CullTitleAndSubtitle, OnlyTheLessThanSignHasItAsItsCapital)
{
    // The title search starts its candidates at "<" bytes in the page; that is
    // sound only while no other character upper-cases to "<".
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c == U'<') continue;
        // UpperChar is called on every value from 0 to 0x10FFFF, the surrogate range included, so
        // this loop makes about 1.1 million calls.
        ASSERT_NE(utf8::UpperChar(c), U'<') << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

TEST(CullTitleAndSubtitle, PageWithoutMarkersGivesEmptyTexts)
{
    ExpectCulled({"no markers", "<html><body>Nothing to see here at all, really.</body></html>", "", ""});
    // An empty page has no window at all and still gives two empty texts instead of an error.
    ExpectCulled({"empty page", "", "", ""});
}

// ---------------------------------------------------------------------------
// Picture address

const std::string kFallback = cull::FallbackPictureAddress("images.test");

TEST(CullFallbackPicture, IsTheIconOnTheImagesHost)
{
    EXPECT_EQ(kFallback, "http://images.test/aw/pics/icon/iconPic_20x20.gif");
    EXPECT_EQ(cull::FallbackPictureAddress("127.0.0.1:8080"),
              "http://127.0.0.1:8080/aw/pics/icon/iconPic_20x20.gif");
}

struct PictureCase {
    const char* what;
    std::string page;
    std::string expected;
};

void ExpectPicture(const PictureCase& c)
{
    SCOPED_TRACE(c.what);
    // Every picture case passes kFallback, so a case that expects kFallback means that no address
    // was found in its window.
    EXPECT_EQ(cull::ExtractPicURL(c.page, kFallback), c.expected);
}

// Its text ">Email to a friend</a>" is the marker the picture search starts from. The match is
// case-sensitive, as the letter-case cases below show.
const std::string kEmailLink = "<a href=\"#\">Email to a friend</a>";

// Worked case: the image before the link is ignored. After the link, the image with title="x" is
// skipped, and the first image whose title is empty gives its src.
TEST(CullExtractPicURL, FindsTheAddressAfterTheEmailLink)
{
    const PictureCase cases[] = {
        {"first empty-title image after the link",
         "<img title=\"\" src=\"http://early.test/logo.gif\" border=0>" + kEmailLink +
             "<img title=\"x\" src=\"http://wrong.test/t.jpg\" alt=\"\">"
             "<img title=\"\" src=\"http://a.test/p.jpg\" width=\"80\">",
         "http://a.test/p.jpg"},
        {"non-ASCII characters stay", kEmailLink + "<img title=\"\" src=\"http://a.test/café_ß.jpg\" >",
         "http://a.test/café_ß.jpg"},
        {"the address ends at its closing quote, whatever follows",
         kEmailLink + "<img title=\"\" src=\"http://a.test/p.jpg\"></td><td class=\"x\" width=\"5\">",
         "http://a.test/p.jpg"},
        {"scheme in capitals is not matched",
         kEmailLink + "<img title=\"\" src=\"HTTP://A.TEST/P.JPG\" width=\"80\">", kFallback},
        {"link in other letter case is not found",
         "<img title=\"\" src=\"http://early.test/e.jpg\" ><a>email to a friend</a>"
         "<img title=\"\" src=\"http://late.test/l.jpg\" >",
         "http://early.test/e.jpg"},
        {"link in its own letter case",
         "<img title=\"\" src=\"http://early.test/e.jpg\" ><a>Email to a friend</a>"
         "<img title=\"\" src=\"http://late.test/l.jpg\" >",
         "http://late.test/l.jpg"},
    };
    for (const auto& c : cases) ExpectPicture(c);
}

TEST(CullExtractPicURL, FollowsTheRulesWhenMarkersAreMissing)
{
    const PictureCase cases[] = {
        {"no email link: the page's start is searched",
         "<img title=\"\" src=\"http://a.test/p.jpg\" >", "http://a.test/p.jpg"},
        {"no empty-title image", kEmailLink + "<img src=\"http://a.test/q.jpg\" alt=\"\">",
         "http://a.test/q.jpg"},
        {"no http:// after the link", kEmailLink + " no pictures\" here", kFallback},
        {"no markers, page starts with http in some case", "hTTp-like text\" and more", "hTTp-like text"},
        {"no markers, page starts otherwise", "<html><body>Nothing\" here</body></html>", kFallback},
        {"no quote, < or > after the address", kEmailLink + "<img title=\"\" src=http://a.test/p.jpg", kFallback},
        {"empty page", "", kFallback},
    };
    for (const auto& c : cases) ExpectPicture(c);
}

TEST(CullExtractPicURL, TheAddressEndsAtItsFirstQuoteOrMarkup)
{
    // Whatever the page puts behind the address must not reach the script's SRC="...".
    const std::string image = kEmailLink + "<img title=\"\" src=\"http://a.test/p.jpg";
    // The blanks case shows that only a quote, < or > ends the address. A blank inside an unquoted
    // address is kept.
    const PictureCase cases[] = {
        {"an event handler behind a quote", image + "\"onerror=\"alert(1)\" alt=\"\">", "http://a.test/p.jpg"},
        {"markup behind the address", image + "<script>alert(1)</script>\" >", "http://a.test/p.jpg"},
        {"a tag end behind the address", image + "><svg onload=alert(1)>\" >", "http://a.test/p.jpg"},
        {"a clean address with a query", image + "?w=80&amp;h=60\" alt=\"\">", "http://a.test/p.jpg?w=80&amp;h=60"},
        {"blanks inside an unquoted address stay", kEmailLink + "<img title=\"\" src=http://a.test/p q.jpg>",
         "http://a.test/p q.jpg"},
    };
    for (const auto& c : cases) ExpectPicture(c);
}

TEST(CullExtractPicURL, WindowsCountCharacters)
{
    // The image tag below has the quote that ends its address at character 39.
    const std::string tag = "<img title=\"\" src=\"http://a.test/p.jpg\" >";
    const std::string found = "http://a.test/p.jpg";

    // No email link: the first 10000 characters of the page.
    const auto noLink = [&](int n) { return Repeat("é", n) + tag; };
    // 9961 letters plus the 39 characters of the tag up to its quote put the quote at character
    // 10000, the last one in the window. 9962 letters put it just outside, and the fallback comes
    // back.
    ExpectPicture({"page: quote is character 10000", noLink(9961), found});
    ExpectPicture({"page: quote is character 10001", noLink(9962), kFallback});

    // From the email marker ">Email to a friend</a>" (22 characters here).
    const auto afterLink = [&](int n) { return "<a" + std::string(">Email to a friend</a>") + Repeat("é", n) + tag; };
    // Counting from the marker's first character: 22 + 9939 + 39 = 10000.
    ExpectPicture({"link: quote is character 10000", afterLink(9939), found});
    ExpectPicture({"link: quote is character 10001", afterLink(9940), kFallback});

    // From the image tag, 1000 characters: "<img title=\"\"" is 13 characters.
    const auto afterImage = [&](int n) {
        return kEmailLink + "<img title=\"\"" + Repeat("é", n) + " src=\"http://a.test/p.jpg\" >";
    };
    // 13 characters of "<img title=\"\"", 961 letters, then 26 characters of " src=\"", the
    // address and its quote add up to 1000.
    ExpectPicture({"image: quote is character 1000", afterImage(961), found});
    ExpectPicture({"image: quote is character 1001", afterImage(962), kFallback});

    // No image tag: 1000 characters from the email marker.
    const auto noImage = [&](int n) {
        return "<a>Email to a friend</a>" + Repeat("é", n) + "<img src=\"http://a.test/q.jpg\" alt=\"\">";
    };
    // 22 characters for the marker, 948 letters, then 30 characters of "<img src=\"", the address
    // and the quote add up to 1000.
    ExpectPicture({"no image: quote is character 1000", noImage(948), "http://a.test/q.jpg"});
    ExpectPicture({"no image: quote is character 1001", noImage(949), kFallback});
}

// ---------------------------------------------------------------------------
// The work file

class CullWorkFile : public ::testing::Test {
protected:
    // Each test runs inside a fresh directory, so relative names such as cullwork.htm are created
    // and looked up there and cannot collide with other runs.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cull-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the directory, which is why the pattern
        // is a std::string with writable data. On failure it returns null and the test stops here.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        // The old working directory is restored before the temporary one is removed, so no later
        // test runs inside a deleted directory.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    static void Write(const std::string& name, const std::string& bytes)
    {
        // Binary mode writes the bytes exactly as given, so the line-break test sees its LF and
        // lone CR as written.
        std::ofstream(name, std::ios::binary) << bytes;
    }

    std::filesystem::path dir_, old_;
};

// Passes only if ReadWorkFile throws QuilletError and the error's text is exactly "Cannot open
// file " followed by the name as passed. Returning normally is a failure, and any other exception
// type escapes and fails the test.
void ExpectCannotOpen(const std::string& name)
{
    try {
        cull::ReadWorkFile(name);
        ADD_FAILURE() << "no error for " << name;
    } catch (const QuilletError& e) {
        EXPECT_STREQ(e.what(), ("Cannot open file " + name).c_str());
    }
}

TEST_F(CullWorkFile, MissingFileRaisesTheErrorWithTheNameAsGiven)
{
    ExpectCannotOpen("cullwork.htm");
}

TEST_F(CullWorkFile, DirectoryCannotBeRead)
{
    // A directory with the file's name exists but cannot be read as a file, and it must give the
    // same error as a missing file.
    std::filesystem::create_directory("cullwork.htm");
    ExpectCannotOpen("cullwork.htm");
}

TEST_F(CullWorkFile, ReadsTheWholeFileWithLineBreaksNormalised)
{
    // Each break kind becomes CR LF, and the stray byte at the end passes through unchanged.
    Write("cullwork.htm", "a\nb\rc\r\nd\xFF");
    EXPECT_EQ(cull::ReadWorkFile("cullwork.htm"), "a\r\nb\r\nc\r\nd\xFF");
    Write("empty.htm", "");
    EXPECT_EQ(cull::ReadWorkFile("empty.htm"), "");
    // A 200000-byte file checks that ReadWorkFile reads the whole file, up to and including its
    // final break.
    const std::string big(200000, 'x');
    Write("big.htm", big + "\n");
    EXPECT_EQ(cull::ReadWorkFile("big.htm"), big + "\r\n");
}

TEST(CullSavedPage, CutsAllThreeValuesFromAnItemPage)
{
    // The saved page under QUILLET_FIXTURES is read as a work file, so its breaks are CR LF. The
    // title keeps its break and its entity, both upper-cased.
    const std::string page = cull::ReadWorkFile(QUILLET_FIXTURES "/capture/item_page.htm");
    const cull::CulledTitle culled = cull::CullTitleAndSubtitle(page);
    EXPECT_EQ(culled.title, "LAMPE EN LAITON,\r\nABAT-JOUR &AMP; CÂBLE");
    EXPECT_EQ(culled.subtitle, "TRÈS BON ÉTAT");
    EXPECT_EQ(cull::ExtractPicURL(page, kFallback), "http://127.0.0.1:8080/pics/lampe_1.jpg");
}

}  // namespace
