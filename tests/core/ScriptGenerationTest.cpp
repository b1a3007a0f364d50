/*
 * Checks the gallery script generator with GoogleTest: memo text is split into lines and joined
 * back, the embedded templates for styles "5", "4" and "6" are checked line by line and token by
 * token, and tokens are filled from ScriptFields. GenerateScript output is compared line by line
 * with fixture files under QUILLET_FIXTURES. The split pipeline (BeginScript, then FillScript or
 * FillStyleScript, then FinishScript) must give the same lines as GenerateScript. Style "6" output
 * is also passed through market::CheckDescription, which must report no findings except where a
 * case says otherwise. The helpers at the top build the shared inputs and count tokens without
 * regard to case.
 */
#include "gallery/GalleryTemplates.h"
#include "gallery/ScriptGeneration.h"

#include "TemplateTexts.h"
#include "base/Utf8Text.h"
#include "marketplace/DescriptionCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Maker base substituted into the templates; tests expect the help and credit links of styles "5"
// and "4" to begin with it.
const char kMaker[] = "http://maker.example.com";
// Item host handed to the generator through TestHosts; kItemPrefix below is the view address built
// on it.
const char kItemHost[] = "cgi.example.com";
// ItemViewAddress gives exactly this for kItemHost with an empty number (see the ItemViewAddress
// test), so expected links are built as kItemPrefix plus the number.
const char kItemPrefix[] = "http://cgi.example.com/ws/eBayISAPI.dll?ViewItem&item=";

// Only item and maker are set; any other Hosts members keep their defaults, and some marketplace
// tests pass Hosts{} instead.
Hosts TestHosts()
{
    Hosts hosts;
    hosts.item = kItemHost;
    hosts.maker = kMaker;
    return hosts;
}

// The fields the hand-written expected scripts were made from.
ScriptFields LampFields()
{
    // edtOverdLink is filled in but never appears in generated scripts; the featured links come
    // from the item number instead.
    ScriptFields f;
    f.edtOverdLink = "http://typed.example.com/never-used";
    f.edtOverdTitle = "ANTIQUE BRASS OIL LAMP";
    f.edtOverdSbtle = "RESTORED, WORKING WICK";
    f.edtPicURL = "http://pics.example.com/lamp.jpg";
    // The four featured numbers become the related links, e.g. ##REL1 turns into kItemPrefix +
    // "1001".
    f.edtFtrdNmb1 = "1001";
    f.edtFtrdNmb2 = "1002";
    f.edtFtrdNmb3 = "1003";
    f.edtFtrdNmb4 = "1004";
    f.edtFeat4Txt = "See my other lamps";
    f.edtEbayStoreLink = "http://stores.example.com/lamp-shop";
    f.edtStrLinkTxt = "Lamp Shop";
    return f;
}
// Item number that the fixture scripts were written for.
const char kLampNumber[] = "250123456789";

// Opened in binary mode so no line-end translation happens; the callers then check that the
// fixture holds no CR at all.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // EXPECT rather than ASSERT because this function returns a value; an unopened file yields an
    // empty string, and the callers' size check then fails.
    EXPECT_TRUE(in) << "cannot open " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Line `n` counted from 1, as the templates are described.
const std::string& Line(const MemoLines& lines, std::size_t n) { return lines.at(n - 1); }

// Upper-cases both sides with utf8::Upper, then counts non-overlapping matches by resuming the
// search just past each hit. A token that is a prefix of another also counts inside it:
// "##GALLINK" matches inside "##GALLINKZ". "##REL1" does not match inside "##RELTEXT1", because a
// "T" follows "##REL" there.
std::size_t CountNoCase(const std::string& text, const std::string& token)
{
    const std::string upperText = utf8::Upper(text);
    const std::string upperToken = utf8::Upper(token);
    std::size_t count = 0;
    for (auto pos = upperText.find(upperToken); pos != std::string::npos;
         pos = upperText.find(upperToken, pos + upperToken.size()))
        ++count;
    return count;
}

// Every placeholder the templates use. After filling, none of them may survive in any style or
// field combination.
const std::vector<std::string> kAllTokens = {
    "##GALLINK",  "##GALIMAGE", "##GALTITLE", "##GALSUBTITLE", "##GALLINKZ",
    "##GALSUBTITLEZ", "##STORELINK", "#!STORELINKTEXT", "##RELTEXT1", "##RELTEXT2",
    "##RELTEXT3", "##RELTEXT4", "##REL1", "##REL2", "##REL3", "##REL4"};

// ---------------------------------------------------------------------------
// Memo lines

struct SplitCase {
    // Test name suffix built from this field by the name generator below.
    const char* name;
    std::string text;
    MemoLines lines;
};

// Parameterised over SplitCase, so each case is reported under its own name.
class SplitLinesTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTable, Splits)
{
    EXPECT_EQ(SplitLines(GetParam().text), GetParam().lines);
}

// The cases fix the SplitLines rules. CR, LF and CRLF each end a line, and LF followed by CR
// counts as two breaks. A final break adds no empty line, and blanks are kept. For example,
// "a\r\n\r\n" gives {"a", ""}: the first break ends "a", the second ends an empty line, and
// nothing follows.
INSTANTIATE_TEST_SUITE_P(
    ScriptGeneration, SplitLinesTable,
    ::testing::Values(SplitCase{"Empty", "", {}},
                      SplitCase{"OneLineNoBreak", "a", {"a"}},
                      SplitCase{"FinalBreakAddsNoLine", "a\r\n", {"a"}},
                      SplitCase{"OnlyABreak", "\r\n", {""}},
                      SplitCase{"EmptyLineAtEnd", "a\r\n\r\n", {"a", ""}},
                      SplitCase{"AllBreakKinds", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                      SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"BlanksKept", " a \r\n \r\n", {" a ", " "}},
                      SplitCase{"LoneCrAtEnd", "a\r", {"a"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// JoinLines writes CRLF after every line, the last included. Because a final break adds no line,
// SplitLines(JoinLines(x)) gives x back even when x ends in an empty line.
TEST(ScriptGeneration, JoinLinesEndsEveryLineWithCrLf)
{
    EXPECT_EQ(JoinLines({}), "");
    EXPECT_EQ(JoinLines({""}), "\r\n");
    EXPECT_EQ(JoinLines({"a", "", " "}), "a\r\n\r\n \r\n");
    const MemoLines lines = {"x", "", " y ", ""};
    EXPECT_EQ(SplitLines(JoinLines(lines)), lines);
}

// ---------------------------------------------------------------------------
// Templates

TEST(ScriptGeneration, EmbeddedTextsHaveLfLineEnds)
{
    // Covers each embedded text, including the window-maximise snippet: it must be non-empty, end
    // in LF and carry no CR, so TemplateLines sees one kind of break only.
    for (std::string_view text : {quillet_templates::OneGalleryFourGrab(),
                                  quillet_templates::FourGrabBag(), quillet_templates::WindowMax()}) {
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.find('\r'), std::string_view::npos);
    }
}

// Expected line count that TemplateLines gives for one style string.
struct StyleCount {
    const char* style;
    std::size_t lines;
};

class TemplateLineCount : public ::testing::TestWithParam<StyleCount> {};

TEST_P(TemplateLineCount, HasItsLines)
{
    EXPECT_EQ(TemplateLines(GetParam().style, kMaker).size(), GetParam().lines);
}

// Only the exact strings "5", "4" and "6" select a template. Any other string gives no lines,
// including a trailing blank or "45".
INSTANTIATE_TEST_SUITE_P(ScriptGeneration, TemplateLineCount,
                         ::testing::Values(StyleCount{"5", 100}, StyleCount{"4", 89}, StyleCount{"6", 15},
                                           StyleCount{"", 0}, StyleCount{"3", 0}, StyleCount{"6 ", 0},
                                           StyleCount{"5 ", 0}, StyleCount{"45", 0}));

TEST(ScriptGeneration, HeaderAndLayerOpeningAreTheSameInBothStyles)
{
    // The first 24 template lines, which styles "5" and "4" share; the maker base appears inside
    // the help line.
    const MemoLines expected = {
        "",
        "<!-- ........ -->",
        "<!-- .......... -->",
        "<!-- ............ -->",
        "<!-- .............. -->",
        "<!-- ................ -->",
        "<!-- .. Start of Zazozur Quillet - INSERT THIS SCRIPT AFTER EBAY ZAZOZUR.. -->",
        "<!-- .. For help with this script see http://maker.example.com/galmer/help.htm .. -->",
        "<!-- .. Zazozur Quillet Copyright (c) Norvex. All rights reserved. ............. ",
        "",
        "// PROBLEMS?  IF YOU USE THE standard EDIT EBAY ZAZOZUR AFTER PASTING SCRIPT",
        "//            IT IS NECESSARY TO RETURN TO enter your own html EDIT AND",
        "//            DELETE AND RE-ENTER SCRIPT",
        "",
        " ................ -->",
        "<!-- .............. -->",
        "<!-- ............ -->",
        "<!-- .......... -->",
        "<SCRIPT>if (!document.layers)document.write('<div id=\"divStayTopLeft\" "
        "style=\"position:absolute\">')</SCRIPT>",
        "<LAYER ID=\"divStayTopLeft\">",
        "<!--EDIT BELOW CODE TO YOUR OWN MENU--><TABLE BORDER=\"1\" CELLSPACING=\"0\" "
        "CELLPADDING=\"0\" WIDTH=\"600\">",
        "<TR>",
        "<TD WIDTH=\"39%\" BGCOLOR=\"#FFFFFF\" COLSPAN=\"2\"><TABLE WIDTH=\"600\">",
        "<TR>",
    };
    for (const char* style : {"5", "4"}) {
        const MemoLines lines = TemplateLines(style, kMaker);
        ASSERT_GE(lines.size(), expected.size());
        // Compares indexes 0 to 23, so the size is asserted first to keep the iterator range
        // valid.
        EXPECT_EQ(MemoLines(lines.begin(), lines.begin() + 24), expected) << "style " << style;
    }
}

TEST(ScriptGeneration, OneGalleryRowsHaveTheirVerbatimLines)
{
    const MemoLines t = TemplateLines("5", kMaker);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {25, "<TD ROWSPAN=\"2\" HEIGHT=\"106\" WIDTH=\"53\"> "},
        {26, "<TABLE CELLSPACING=\"0\" CELLPADDING=\"0\" BORDER=\"0\">"},
        {27, "<TBODY>"},
        {28, "<TR VALIGN=\"bottom\">"},
        {29, "<TD VALIGN=\"bottom\" ALIGN=\"middle\" HEIGHT=\"96\"><A HREF=\"##GALLINK\" "
             "TARGET=\"t1\"><IMG SRC=\"##GALIMAGE\" BORDER=\"0\" HEIGHT=\"80\" "
             "WIDTH=\"104\"></A></TD>"},
        {30, "</TR>"},
        {31, "</TBODY>"},
        {32, "</TABLE>"},
        {33, "</TD>"},
        {34, "<TD ALIGN=\"CENTER\" COLSPAN=\"3\"><A HREF=\"##GALLINK\" TARGET=\"T2\"><FONT "
             "COLOR=\"#0000ff\" SIZE=\"-1\">##GALTITLE</FONT></A> "},
        {35, ""},
        {36, "##GALSUBTITLE</TD>"},
        {37, "</TR>"},
        {38, "<TR>"},
        {39, "<TD ALIGN=\"CENTER\" BGCOLOR=\"#FF8000\" HEIGHT=\"10\"><FONT SIZE=\"-1\"><A "
             "HREF=\"##STORELINK\" TARGET=\"t5\">#!STORELINKTEXT</A> |"},
        {40, "<A HREF=\"#ShippingPayment\" STYLE=\"background-color: white; color: "
             "blue\"><B>Bid"},
        {41, "Now / Buy Now</B></A><BR>"},
        {42, "<A HREF=\"http://maker.example.com/auctionquilletfromebay.htm\" TARGET=\"t6\" "
             "STYLE=\"font-family: Arial; color: yellow\">Zazozur Quillet"},
        {43, "MiniGallery</A></FONT></TD>"},
        {44, "<TD ALIGN=\"CENTER\" BGCOLOR=\"#FFFF80\" HEIGHT=\"10\"><A HREF=\"##REL1\" "
             "TARGET=\"t7\">##RELTEXT1</A><BR>"},
        {45, "<A HREF=\"##REL2\" TARGET=\"t8\">##RELTEXT2</A></TD>"},
        {46, "<TD ALIGN=\"CENTER\" BGCOLOR=\"#FFFFFF\" HEIGHT=\"10\">"},
        {47, "<A HREF=\"##REL3\" TARGET=\"t9\">##RELTEXT3</A><BR>"},
        {48, "<A HREF=\"##REL4\" TARGET=\"t10\">##RELTEXT4</A></TD>"},
        {49, "</TR>"},
    };
    // Line() counts from 1, matching the numbers in the table.
    for (const auto& [n, text] : expected) EXPECT_EQ(Line(t, n), text) << "line " << n;
}

TEST(ScriptGeneration, FourGrabRowsHaveTheirVerbatimLines)
{
    // Style "4" rows 25 to 38; this style carries the related links in a single row and has no
    // picture or title cell.
    const MemoLines t = TemplateLines("4", kMaker);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {25, ""},
        {26, "<TD ALIGN=\"CENTER\" BGCOLOR=\"#8080FF\" COLSPAN=\"3\"><A HREF=\"##REL1\" "
             "TARGET=\"t7\">##RELTEXT1</A> | <A HREF=\"##REL2\" TARGET=\"t8\">##RELTEXT2</A> | "
             "<A HREF=\"##REL3\" TARGET=\"t9\">##RELTEXT3</A> | <A HREF=\"##REL4\" "
             "TARGET=\"t10\">##RELTEXT4</A></TD>"},
        {27, "</TR>"},
        {28, "<TR>"},
        {29, "<TD ALIGN=\"CENTER\" BGCOLOR=\"#FF8000\" HEIGHT=\"10\"><FONT SIZE=\"-1\">"},
        {30, "<A HREF=\"##STORELINK\" TARGET=\"t5\">#!STORELINKTEXT</A> <BR>"},
        {31, "<A HREF=\"http://maker.example.com/auctionquilletfromebay.htm\" TARGET=\"t6\" "
             "STYLE=\"font-family: Arial; color: yellow\">Zazozur Quillet"},
        {32, "MiniGallery</A></FONT></TD>"},
        {33, "<TD ALIGN=\"CENTER\" BGCOLOR=\"#FFFF80\" HEIGHT=\"10\">"},
        {34, "</TD>"},
        {35, "<TD ALIGN=\"CENTER\" BGCOLOR=\"#FFFFFF\" HEIGHT=\"10\"><BR><A "
             "HREF=\"#ShippingPayment\" STYLE=\"background-color: white; color: blue\"><B>Bid "
             "Now"},
        {36, "/ Buy Now</B></A>"},
        {37, "</TD>"},
        {38, "</TR>"},
    };
    for (const auto& [n, text] : expected) EXPECT_EQ(Line(t, n), text) << "line " << n;
}

// Style "5" is 56 template-specific lines plus a 44-line floating script (100 lines). Style "4" is
// 45 plus the same 44 (89 lines).
TEST(ScriptGeneration, LayerClosingAndFloatingScriptAreShared)
{
    const MemoLines closing = {"</TABLE>", "</TD>", "</TR>", "</TABLE>", "<!--END OF EDIT-->",
                               "</LAYER>", ""};
    const MemoLines five = TemplateLines("5", kMaker);
    const MemoLines four = TemplateLines("4", kMaker);
    ASSERT_EQ(five.size(), 100u);
    ASSERT_EQ(four.size(), 89u);
    // Indexes 49 to 55 in style "5" and 38 to 44 in style "4" hold the same seven closing lines.
    EXPECT_EQ(MemoLines(five.begin() + 49, five.begin() + 56), closing);
    EXPECT_EQ(MemoLines(four.begin() + 38, four.begin() + 45), closing);

    const MemoLines script(five.begin() + 56, five.end());
    EXPECT_EQ(script, MemoLines(four.begin() + 45, four.end()));
    ASSERT_EQ(script.size(), 44u);
    EXPECT_EQ(script.front(), "<SCRIPT TYPE=\"text/javascript\">");
    EXPECT_EQ(script[1], "//Enter \"frombottom\" or \"fromtop\"");
    EXPECT_EQ(script[42], "</SCRIPT> ");
    EXPECT_EQ(script[43], " ");

    const std::string body = JoinLines(script);
    // The script body is checked by distinctive fragments rather than verbatim. The last piece
    // carries a leading LF, so that call must start a line of its own.
    for (const char* piece :
         {"verticalpos = \"frombottom\"", "document.write('</div>')", "function JSFX_FloatTopDiv()",
          "startX = 3;", "startY = 150;", "indexOf(\"Netscape\")", "function ml(id)",
          "getElementById", "d.all[id]", "d.layers[id]", "el.sP = function(x, y)",
          "pageYOffset + innerHeight", "d.body.scrollTop + d.body.clientHeight",
          "window.stayTopLeft = function()", "/ 8;", "setTimeout(\"stayTopLeft()\", 10);",
          "ftlObj = ml(\"divStayTopLeft\");", "stayTopLeft();", "\nJSFX_FloatTopDiv();"})
        EXPECT_NE(body.find(piece), std::string::npos) << piece;
}

TEST(ScriptGeneration, WindowMaxSnippetOpensAndCloses)
{
    // The snippet is 16 lines: an opening script tag, a comment opener, two empty lines, its
    // statements, then the comment closer and a closing tag with a trailing blank.
    const MemoLines snippet = WindowMaxLines();
    ASSERT_EQ(snippet.size(), 16u);
    EXPECT_EQ(snippet[0], "<SCRIPT LANGUAGE=\"JavaScript1.2\">");
    EXPECT_EQ(snippet[1], "<!--");
    EXPECT_EQ(snippet[2], "");
    EXPECT_EQ(snippet[3], "");
    EXPECT_EQ(snippet[14], "//-->");
    EXPECT_EQ(snippet[15], "</SCRIPT> ");
    const std::string body = JoinLines(snippet);
    for (const char* piece : {"moveTo(0, 0)", "resizeTo(screen.availWidth, screen.availHeight)",
                              "outerHeight = screen.availHeight",
                              "outerWidth = screen.availWidth"})
        EXPECT_NE(body.find(piece), std::string::npos) << piece;
}

// A base other than kMaker shows that @MAKER@ is replaced everywhere rather than matched against a
// fixed text.
TEST(ScriptGeneration, MakerBaseFillsEveryPlaceholder)
{
    for (const char* style : {"5", "4"}) {
        const std::string text = JoinLines(TemplateLines(style, "http://127.0.0.1:8080"));
        EXPECT_EQ(text.find("@MAKER@"), std::string::npos);
        EXPECT_NE(text.find("http://127.0.0.1:8080/galmer/help.htm"), std::string::npos);
        EXPECT_NE(text.find("HREF=\"http://127.0.0.1:8080/auctionquilletfromebay.htm\""),
                  std::string::npos);
    }
}

// Expected occurrence counts of one token in style "5" and style "4"; the style "6" test reuses
// inFive for its own counts.
struct TokenCount {
    std::string token;
    std::size_t inFive;
    std::size_t inFour;
};

TEST(ScriptGeneration, TemplatesHoldTheirTokens)
{
    // "##GAL" counts 5 in style "5": ##GALLINK twice, plus one each of ##GALIMAGE, ##GALTITLE and
    // ##GALSUBTITLE. Style "4" has no gallery tokens at all.
    const std::vector<TokenCount> table = {
        {"##GALLINK", 2, 0},      {"##GALIMAGE", 1, 0}, {"##GALTITLE", 1, 0},
        {"##GALSUBTITLE", 1, 0},  {"##GAL", 5, 0},      {"##STORELINK", 1, 1},
        {"#!STORELINKTEXT", 1, 1}, {"##RELTEXT1", 1, 1}, {"##RELTEXT2", 1, 1},
        {"##RELTEXT3", 1, 1},     {"##RELTEXT4", 1, 1}, {"##REL1", 1, 1},
        {"##REL2", 1, 1},         {"##REL3", 1, 1},     {"##REL4", 1, 1}};
    const std::string five = JoinLines(TemplateLines("5", kMaker));
    const std::string four = JoinLines(TemplateLines("4", kMaker));
    for (const auto& row : table) {
        EXPECT_EQ(CountNoCase(five, row.token), row.inFive) << row.token;
        EXPECT_EQ(CountNoCase(four, row.token), row.inFour) << row.token;
    }
}

// ---------------------------------------------------------------------------
// Filling

TEST(ScriptGeneration, ItemViewAddressTakesTheNumberAsTyped)
{
    // The host goes into a fixed view path and the number is appended exactly as typed, with no
    // trimming. An empty number leaves the bare prefix.
    EXPECT_EQ(ItemViewAddress("cgi.ebay.com", "123"),
              "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=123");
    EXPECT_EQ(ItemViewAddress(kItemHost, " 12 x"), std::string(kItemPrefix) + " 12 x");
    EXPECT_EQ(ItemViewAddress(kItemHost, ""), kItemPrefix);
}

// One fixture comparison: the style, whether the subtitle is kept, whether the window-maximise
// snippet is appended, and the fixture file name.
struct FixtureCase {
    const char* name;
    const char* style;
    bool withSubtitle;
    bool addMaxWindow;
    const char* fixture;
};

class GeneratedScript : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(GeneratedScript, MatchesHandWrittenExpectation)
{
    const FixtureCase& c = GetParam();
    ScriptFields fields = LampFields();
    // Without a subtitle, the field is emptied rather than set to blanks, so the subtitle block is
    // left out altogether.
    if (!c.withSubtitle) fields.edtOverdSbtle.clear();
    const MemoLines lines = GenerateScript(c.style, kLampNumber, fields, c.addMaxWindow, TestHosts());

    const std::string expected =
        ReadFile(std::string(QUILLET_FIXTURES) + "/scripts/" + c.fixture);
    // Fixtures are kept with LF ends. ReadFile does no translation, so a stray CR would yield
    // extra empty lines after SplitLines.
    ASSERT_EQ(expected.find('\r'), std::string::npos) << "fixture must have LF line ends";
    const MemoLines expectedLines = SplitLines(expected);
    // Sizes are asserted first so the index loop stays within both vectors.
    ASSERT_EQ(lines.size(), expectedLines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expectedLines[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    ScriptGeneration, GeneratedScript,
    ::testing::Values(
        FixtureCase{"OneGalleryWithSubtitleAndSnippet", "5", true, true,
                    "style5_subtitle_winmax.txt"},
        FixtureCase{"OneGalleryWithoutSubtitle", "5", false, false, "style5_no_subtitle.txt"},
        FixtureCase{"FourGrabWithSnippet", "4", true, true, "style4_winmax.txt"}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

TEST(ScriptGeneration, NoTokenRemainsAfterFilling)
{
    // All four combinations of style "5" or "4" with or without subtitle, each with the snippet
    // appended.
    for (const char* style : {"5", "4"})
        for (const bool withSubtitle : {true, false}) {
            ScriptFields fields = LampFields();
            if (!withSubtitle) fields.edtOverdSbtle.clear();
            const std::string script =
                JoinLines(GenerateScript(style, kLampNumber, fields, true, TestHosts()));
            for (const auto& token : kAllTokens)
                EXPECT_EQ(CountNoCase(script, token), 0u)
                    << token << " in style " << style << (withSubtitle ? " with" : " without")
                    << " subtitle";
        }
}

TEST(ScriptGeneration, SubtitleLineWithAndWithoutSubtitle)
{
    ScriptFields fields = LampFields();
    fields.edtOverdSbtle.clear();
    EXPECT_EQ(Line(GenerateScript("5", "123", fields, false, TestHosts()), 36), "</TD>");

    fields.edtOverdSbtle = "Mint Condition";
    // With a subtitle, the token becomes a link to the view address of the number "123", followed
    // by the subtitle and a blank.
    EXPECT_EQ(Line(GenerateScript("5", "123", fields, false, TestHosts()), 36),
              "<br><A HREF=\"" + std::string(kItemPrefix) +
                  "123\" TARGET=\"T2A\"><FONT COLOR=\"#0000ff\" SIZE=\"-1\">Mint Condition "
                  "</FONT></A></TD>");
}

TEST(ScriptGeneration, SubtitleTextFillsTheBlock)
{
    // An empty subtitle gives an empty block, whatever the address.
    EXPECT_EQ(SubtitleText("http://x/1", ""), "");
    EXPECT_EQ(SubtitleText("http://x/1", "Sub"),
              "<br><A HREF=\"http://x/1\" TARGET=\"T2A\"><FONT COLOR=\"#0000ff\" "
              "SIZE=\"-1\">Sub </FONT></A>");
    // The address goes in first, so a subtitle token inside it is filled as well.
    EXPECT_EQ(SubtitleText("a##galsubtitlez", "S"),
              "<br><A HREF=\"aS\" TARGET=\"T2A\"><FONT COLOR=\"#0000ff\" SIZE=\"-1\">S </FONT></A>");
}

TEST(ScriptGeneration, TypedFeaturedLinkNeverReachesTheScript)
{
    ScriptFields fields = LampFields();
    // This typed link must not show up anywhere; every featured link uses the view address built
    // from the number "77".
    fields.edtOverdLink = "http://typed.example.com/own-link";
    const std::string script = JoinLines(GenerateScript("5", "77", fields, false, TestHosts()));
    EXPECT_EQ(script.find("typed.example.com"), std::string::npos);
    EXPECT_EQ(CountNoCase(script, std::string(kItemPrefix) + "77\""), 3u);  // picture, title, subtitle
}

TEST(ScriptGeneration, TokensInFieldValuesAreFilledByLaterSteps)
{
    ScriptFields fields = LampFields();
    // The title carries tokens in mixed case. ##rel1 becomes kItemPrefix + "1001" and
    // #!StoreLinkText becomes "Lamp Shop", while ##GalImage stays as written.
    fields.edtOverdTitle = "Lamp ##rel1 / #!StoreLinkText / ##GalImage";
    const MemoLines lines = GenerateScript("5", "9", fields, false, TestHosts());
    // Related link and store caption come after the title; the picture came before it.
    EXPECT_EQ(Line(lines, 34),
              "<TD ALIGN=\"CENTER\" COLSPAN=\"3\"><A HREF=\"" + std::string(kItemPrefix) +
                  "9\" TARGET=\"T2\"><FONT COLOR=\"#0000ff\" SIZE=\"-1\">Lamp " + kItemPrefix +
                  "1001 / Lamp Shop / ##GalImage</FONT></A> ");
}

// Style "4" has no gallery tokens, so a different number, title, subtitle, picture and typed link
// must give identical output.
TEST(ScriptGeneration, FeaturedFieldsDoNotAffectFourGrab)
{
    const ScriptFields first = LampFields();
    ScriptFields second = LampFields();
    second.edtOverdTitle = "Other";
    second.edtOverdSbtle = "";
    second.edtPicURL = "http://pics.example.com/other.jpg";
    second.edtOverdLink = "http://typed.example.com/";
    const MemoLines a = GenerateScript("4", "111", first, false, TestHosts());
    const MemoLines b = GenerateScript("4", "222", second, false, TestHosts());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 89u);
    EXPECT_EQ(CountNoCase(JoinLines(a), "##GAL"), 0u);
}

TEST(ScriptGeneration, UnknownStyleGivesOnlyTheSnippetIfAsked)
{
    // An unknown style with no snippet yields no lines at all.
    EXPECT_TRUE(GenerateScript("7", "1", LampFields(), false, TestHosts()).empty());
    // An empty style with the snippet asked for yields the snippet alone.
    EXPECT_EQ(GenerateScript("", "1", LampFields(), true, TestHosts()), WindowMaxLines());
}

TEST(ScriptGeneration, PiecesRunAroundTheCapture)
{
    // The link BeginScript receives is the view address, as the capture would have it.
    const std::string link = ItemViewAddress(kItemHost, kLampNumber);
    const std::string begun = BeginScript(TemplateLines("5", kMaker), link);
    // BeginScript fills only the two ##GALLINK tokens with the link. The picture and subtitle
    // tokens are left for FillScript.
    EXPECT_EQ(CountNoCase(begun, link), 2u);
    EXPECT_EQ(CountNoCase(begun, "##GALIMAGE"), 1u);
    EXPECT_EQ(CountNoCase(begun, "##GALSUBTITLE"), 1u);
    EXPECT_EQ(begun.substr(0, 2), "\r\n");

    // What the capture leaves in the fields is what gets filled in.
    ScriptFields captured = LampFields();
    captured.edtOverdLink = link;
    captured.edtOverdTitle = "CAPTURED TITLE";
    // FillScript fills the remaining tokens from the captured fields and the item host;
    // FinishScript splits the text back into lines and adds no snippet here.
    const MemoLines lines = FinishScript(FillScript(begun, captured, kItemHost), false);
    ScriptFields expectedFields = LampFields();
    expectedFields.edtOverdTitle = "CAPTURED TITLE";
    // The expected fields keep edtOverdLink as the typed value, showing that GenerateScript gives
    // the same lines regardless of that field.
    EXPECT_EQ(lines, GenerateScript("5", kLampNumber, expectedFields, false, TestHosts()));
}

TEST(ScriptGeneration, SnippetFollowsTheLastTemplateLine)
{
    // 116 lines: 100 template lines followed by the 16-line snippet.
    const MemoLines lines = GenerateScript("5", "1", LampFields(), true, TestHosts());
    ASSERT_EQ(lines.size(), 116u);
    // The last template line is a single blank; the snippet starts right after it.
    EXPECT_EQ(lines[99], " ");
    EXPECT_EQ(MemoLines(lines.begin() + 100, lines.end()), WindowMaxLines());
}

TEST(ScriptGeneration, MultiLineFieldValueSplitsIntoLines)
{
    ScriptFields fields = LampFields();
    // A CRLF inside a field value is split into lines along with the template, after filling.
    fields.edtOverdTitle = "Two\r\nLines";
    const MemoLines lines = GenerateScript("5", "1", fields, false, TestHosts());
    EXPECT_EQ(lines.size(), 101u);
    EXPECT_EQ(Line(lines, 35), "Lines</FONT></A> ");
}

// ---------------------------------------------------------------------------
// The marketplace gallery (style "6")

TEST(MarketplaceGallery, ItemAddressTrimsBlanksOffTheNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        {"250123456789", "https://www.ebay.com/itm/250123456789"},
        {"  250123456789\t", "https://www.ebay.com/itm/250123456789"},
        {"12 34", "https://www.ebay.com/itm/12 34"},  // only the ends are trimmed
        {" \r\n", "https://www.ebay.com/itm/"},
        {"", "https://www.ebay.com/itm/"},
    };
    for (const auto& [number, address] : cases)
        EXPECT_EQ(MarketplaceItemAddress("www.ebay.com", number), address) << "[" << number << "]";
}

TEST(MarketplaceGallery, SecureAddressUpgradesOnlyPlainHttp)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://stores.ebay.com/lamp", "https://stores.ebay.com/lamp"},
        {"HTTP://Stores.eBay.com/Lamp", "https://Stores.eBay.com/Lamp"},
        {"  http://i.ebayimg.com/a.jpg ", "https://i.ebayimg.com/a.jpg"},
        {"https://www.ebay.com/str/lamp", "https://www.ebay.com/str/lamp"},
        {"http:/half", "http:/half"},
        {"ftp://x/y", "ftp://x/y"},
        {"Enter eBay Store Link", "Enter eBay Store Link"},
        {"shop.example.com/http://x", "shop.example.com/http://x"},
        {"", ""},
    };
    for (const auto& [given, written] : cases) EXPECT_EQ(SecureAddress(given), written) << "[" << given << "]";
}

TEST(MarketplaceGallery, TemplateHoldsTheSameTokensAndNoActiveOrObsoleteMarkup)
{
    // Style "6" holds ##GALLINK three times, one more than style "5", and every other token once;
    // inFive is used for these counts and inFour is unused.
    const std::string six = JoinLines(TemplateLines("6", kMaker));
    const std::vector<TokenCount> table = {
        {"##GALLINK", 3, 0},      {"##GALIMAGE", 1, 0}, {"##GALTITLE", 1, 0},  {"##GALSUBTITLE", 1, 0},
        {"##STORELINK", 1, 0},    {"#!STORELINKTEXT", 1, 0}, {"##RELTEXT1", 1, 0}, {"##RELTEXT2", 1, 0},
        {"##RELTEXT3", 1, 0},     {"##RELTEXT4", 1, 0}, {"##REL1", 1, 0},      {"##REL2", 1, 0},
        {"##REL3", 1, 0},         {"##REL4", 1, 0}};
    for (const auto& row : table) EXPECT_EQ(CountNoCase(six, row.token), row.inFive) << row.token;
    // Every link opens a new window.
    EXPECT_EQ(CountNoCase(six, "<a "), 8u);
    EXPECT_EQ(CountNoCase(six, "target=\"_blank\""), 8u);
    // None of these may appear in any case. In particular no "http:" text is present, so the
    // template writes no plain-http address, and the maker placeholder is not used in this style.
    for (const char* banned : {"<script", "<form", "<iframe", "<frame", "<embed", "<object", "<layer",
                               "fixed", "sticky", "http:", "@MAKER@", "<font", "<style", "<link"})
        EXPECT_EQ(CountNoCase(six, banned), 0u) << banned;
    // The credit: plain text of at most ten words.
    const std::string credit = "Mini gallery made with Zazozur Quillet";
    EXPECT_NE(six.find(">" + credit + "</div>"), std::string::npos);
}

// Typed values with blanks to test trimming: padded and inner-blank numbers, an empty fourth
// number, and a blank-padded upper-case HTTP store link. The subtitle is left empty.
ScriptFields TypedWithBlanks()
{
    ScriptFields f;
    f.edtOverdLink = "http://typed.example.com/never-used";
    f.edtOverdTitle = "Brass &amp; copper lamp";
    f.edtPicURL = "https://i.ebayimg.com/images/g/lamp/s-l500.jpg";
    f.edtFtrdNmb1 = " 1001";
    f.edtFtrdNmb2 = "1002 ";
    f.edtFtrdNmb3 = "10 03";
    f.edtFtrdNmb4 = "";
    f.edtFeat4Txt = "More lamps";
    f.edtEbayStoreLink = " HTTP://www.ebay.com/str/lampshop ";
    f.edtStrLinkTxt = "Visit my store";
    return f;
}

// One style "6" fixture comparison.
struct MarketplaceCase {
    const char* name;
    // A function rather than a value, so each instance builds its fields when it runs.
    ScriptFields (*fields)();
    const char* number;
    const char* fixture;
};

class MarketplaceScript : public ::testing::TestWithParam<MarketplaceCase> {};

// The window-maximise box is set in every case: the marketplace gallery never takes the snippet.
TEST_P(MarketplaceScript, MatchesHandWrittenExpectation)
{
    const MarketplaceCase& c = GetParam();
    // The snippet flag is true here, yet the fixtures hold no snippet.
    const MemoLines lines = GenerateScript("6", c.number, c.fields(), true, TestHosts());
    const std::string expected = ReadFile(std::string(QUILLET_FIXTURES) + "/scripts/" + c.fixture);
    ASSERT_EQ(expected.find('\r'), std::string::npos) << "fixture must have LF line ends";
    const MemoLines expectedLines = SplitLines(expected);
    ASSERT_EQ(lines.size(), expectedLines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expectedLines[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    MarketplaceGallery, MarketplaceScript,
    ::testing::Values(MarketplaceCase{"WithSubtitle", LampFields, kLampNumber, "style6_subtitle.txt"},
                      MarketplaceCase{"TypedWithBlanksNoSubtitle", TypedWithBlanks, "  250123456789\t",
                                      "style6_typed_blanks.txt"}),
    [](const ::testing::TestParamInfo<MarketplaceCase>& info) { return std::string(info.param.name); });

TEST(MarketplaceGallery, TheItemHostOfTheHostsSectionDoesNotMoveTheBuyersLinks)
{
    // Points the item host at a local address to show that style "6" links never use it.
    Hosts hosts = TestHosts();
    hosts.item = "127.0.0.1:8080";
    const std::string script = JoinLines(GenerateScript("6", "42", LampFields(), false, hosts));
    EXPECT_EQ(script.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(script.find("typed.example.com"), std::string::npos);
    // Built from MarketplaceItemAddress with the fixed marketplace host, not from hosts.item.
    EXPECT_EQ(CountNoCase(script, "href=\"https://www.ebay.com/itm/42\""), 4u);  // picture, title, subtitle, bid
    // For style "6", GalleryLink drops the given link and builds the marketplace address from the
    // trimmed number.
    EXPECT_EQ(GalleryLink("6", "http://127.0.0.1:8080/x", " 42 ", hosts), "https://www.ebay.com/itm/42");
    // For other styles, GalleryLink returns the given link unchanged.
    EXPECT_EQ(GalleryLink("5", "http://127.0.0.1:8080/x", " 42 ", hosts), "http://127.0.0.1:8080/x");
}

TEST(MarketplaceGallery, NoTokenRemainsAfterFilling)
{
    // The same check as for styles "5" and "4", run with and without subtitle.
    for (const bool withSubtitle : {true, false}) {
        ScriptFields fields = LampFields();
        if (!withSubtitle) fields.edtOverdSbtle.clear();
        const std::string script = JoinLines(GenerateScript("6", kLampNumber, fields, true, TestHosts()));
        for (const auto& token : kAllTokens) EXPECT_EQ(CountNoCase(script, token), 0u) << token;
    }
}

TEST(MarketplaceGallery, TokensInFieldValuesAreFilledByLaterStepsAsInTheOtherStyles)
{
    ScriptFields fields = LampFields();
    fields.edtOverdTitle = "Lamp ##rel1 / #!StoreLinkText / ##GalImage";
    const std::string script = JoinLines(GenerateScript("6", "9", fields, false, TestHosts()));
    // The same filling order as in style "5", with the related link written as the marketplace
    // address of "1001".
    EXPECT_NE(script.find(">Lamp https://www.ebay.com/itm/1001 / Lamp Shop / ##GalImage</a>"), std::string::npos);
}

// Fields as a seller on the marketplace fills them in today, and as a first run shows them.
ScriptFields SellerFields()
{
    // Realistic seller input: plain-http picture and store addresses and one blank-padded number,
    // which the generator must make acceptable to the check.
    ScriptFields f;
    f.edtOverdTitle = "Antique brass oil lamp with original glass chimney";
    f.edtOverdSbtle = "Restored, working wick";
    f.edtPicURL = "http://i.ebayimg.com/images/g/lamp/s-l500.jpg";
    f.edtFtrdNmb1 = "250123456001";
    f.edtFtrdNmb2 = " 250123456002 ";
    f.edtFtrdNmb3 = "250123456003";
    f.edtFtrdNmb4 = "250123456004";
    f.edtFeat4Txt = "More lamps";
    f.edtEbayStoreLink = "http://stores.ebay.com/lamp-shop";
    f.edtStrLinkTxt = "Visit my store";
    return f;
}

ScriptFields FirstRunFields()
{
    // The placeholder texts a first run shows. None of them is an address, and the item number is
    // a placeholder too.
    ScriptFields f;
    f.edtOverdLink = "Enter eBay Item Link";
    f.edtOverdTitle = "Enter eBay Item Title";
    f.edtOverdSbtle = "Enter eBay Item Subtitle";
    f.edtPicURL = "Enter eBay Item Gallery Picture URL";
    f.edtFtrdNmb1 = f.edtFtrdNmb2 = f.edtFtrdNmb3 = f.edtFtrdNmb4 = "Enter eBay Item Link";
    f.edtFeat4Txt = "Related Item";
    f.edtEbayStoreLink = "https://www.ebay.com/str/lampshop";
    f.edtStrLinkTxt = "Visit eBay Store";
    return f;
}

TEST(MarketplaceGallery, TheCheckFindsNothingInItsScripts)
{
    // One generated script to check: a label, the fields, the typed number and the text that the
    // expected first finding starts with, if any.
    struct Case {
        const char* name;
        ScriptFields fields;
        const char* number;
        const char* warning;  // the one finding expected, if any
    };
    ScriptFields noSubtitle = SellerFields();
    noSubtitle.edtOverdSbtle.clear();
    const Case cases[] = {
        {"seller's fields", SellerFields(), "250123456789", nullptr},
        {"without subtitle", noSubtitle, " 250123456789 ", nullptr},
        // The first run's placeholder is no address: the picture shows nothing.
        {"first run", FirstRunFields(), "Enter eBay Item Number",
         "The picture Enter eBay Item Gallery Picture URL resolves against the marketplace's description frame"},
        {"typed with blanks", TypedWithBlanks(), "\t250123456789", nullptr},
    };
    for (const Case& c : cases) {
        // Default Hosts are enough because style "6" takes no host from them for its links.
        const std::string script = JoinLines(GenerateScript("6", c.number, c.fields, true, Hosts{}));
        std::vector<market::Finding> findings = market::CheckDescription(script);
        // The expected warning must be the first finding and its message must start with the given
        // text. It is then removed so that only unexpected findings remain.
        if (c.warning) {
            ASSERT_FALSE(findings.empty()) << c.name;
            EXPECT_EQ(findings.front().severity, market::Severity::Warning) << c.name;
            EXPECT_EQ(findings.front().message.find(c.warning), 0u) << c.name << ": " << findings.front().message;
            findings.erase(findings.begin());
        }
        // Each remaining finding fails the test with its position, severity and message.
        for (const market::Finding& finding : findings)
            ADD_FAILURE() << c.name << ": " << finding.line << ":" << finding.column << ": "
                          << market::SeverityName(finding.severity) << ": " << finding.message;
    }
}

TEST(MarketplaceGallery, TheCheckReportsWhatASellerTypesAgainstTheRules)
{
    // Fields go in as typed, as in the other styles: the check says what breaks a rule.
    ScriptFields fields = SellerFields();
    // An https store link on another host: SecureAddress leaves it as it is, so the check sees it.
    fields.edtEbayStoreLink = "https://shop.example.com/lamps";
    // The title carries an img tag with an event attribute, which is filled in as typed.
    fields.edtOverdTitle = "Lamp <img src=https://i.ebayimg.com/x.jpg onerror=alert(1)>";
    const std::string script = JoinLines(GenerateScript("6", "1", fields, false, Hosts{}));
    const auto findings = market::CheckDescription(script);
    ASSERT_GE(findings.size(), 2u);
    // Both expected findings are errors, and so is every other finding.
    for (const market::Finding& finding : findings) EXPECT_EQ(finding.severity, market::Severity::Error);
    EXPECT_EQ(findings[0].line, 4);   // the title's event attribute
    EXPECT_EQ(findings.back().line, 12);  // the store link off the marketplace
}

TEST(MarketplaceGallery, PiecesRunAroundTheCaptureLikeTheOtherStyles)
{
    const Hosts hosts = TestHosts();
    const std::string begun =
        BeginScript(TemplateLines("6", kMaker), GalleryLink("6", "http://cgi/x", kLampNumber, hosts));
    ScriptFields captured = LampFields();
    // The captured number is set in edtFtrdItmNmbr, so the filled script matches GenerateScript
    // for kLampNumber.
    captured.edtFtrdItmNmbr = kLampNumber;
    captured.edtOverdTitle = "CAPTURED TITLE";
    // FillStyleScript takes the style and hosts; FinishScript is called with no snippet.
    const MemoLines lines = FinishScript(FillStyleScript("6", begun, captured, hosts), false);
    ScriptFields expectedFields = LampFields();
    expectedFields.edtOverdTitle = "CAPTURED TITLE";
    // GenerateScript is asked for the snippet here and still matches, because StyleTakesWindowMax
    // is false for "6".
    EXPECT_EQ(lines, GenerateScript("6", kLampNumber, expectedFields, true, hosts));
    EXPECT_FALSE(StyleTakesWindowMax("6"));
    EXPECT_TRUE(StyleTakesWindowMax("5"));
    EXPECT_TRUE(StyleTakesWindowMax("4"));
}

}  // namespace
