/*
 * Drives CheckDescription, which reads the bytes of an item description the way a browser would.
 * It returns findings in the order of the text, each with a 1-based line, a character column, a
 * severity and a one-line message. Most tests are tables of Case values: ExpectAll passes each
 * case to ExpectFindings. ExpectFindings requires the same number of findings, then, pair by pair,
 * the same line, column and severity and a message that contains the expected piece. Other tests
 * push size, depth and attribute limits, and the last two run the program's gallery scripts, saved
 * and built from templates, through the same check.
 */
#include "marketplace/DescriptionCheck.h"

#include "gallery/GalleryTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using market::CheckDescription;
using market::Finding;
using market::Severity;

// Single-letter names for Error, Warning and Note keep the case tables short enough to read.
constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;
constexpr Severity N = Severity::Note;

// A finding as a test expects it: its place, its severity and a piece of its message.
struct Expected {
    // Both are 1-based. A column counts characters, not bytes, and a tab counts as one column.
    int line;
    int column;
    Severity severity;
    // Only a piece of the message, matched with find, so the wording around it can change without
    // breaking a test.
    const char* says;
};

struct Case {
    // An empty findings list means the HTML must pass without a single finding. Otherwise the
    // findings are listed in the order CheckDescription reports them.
    const char* name;
    std::string html;
    std::vector<Expected> findings;
};

// Writes each finding as line:column: severity: message on its own line, for failure output.
std::string Describe(const std::vector<Finding>& findings) {
    std::ostringstream text;
    for (const Finding& f : findings)
        text << "  " << f.line << ":" << f.column << ": " << market::SeverityName(f.severity) << ": " << f.message << "\n";
    return text.str();
}

void ExpectFindings(const Case& c) {
    const std::vector<Finding> found = CheckDescription(c.html);
    // The trace is set before any check, so every failure shows the case name, its HTML and all
    // the findings. The ASSERT on the count returns early, so the loop never indexes past either
    // vector.
    SCOPED_TRACE(std::string(c.name) + "\n" + c.html + "\nfound:\n" + Describe(found));
    ASSERT_EQ(found.size(), c.findings.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].line, c.findings[i].line) << "finding " << i;
        EXPECT_EQ(found[i].column, c.findings[i].column) << "finding " << i;
        EXPECT_EQ(found[i].severity, c.findings[i].severity) << "finding " << i;
        EXPECT_NE(found[i].message.find(c.findings[i].says), std::string::npos) << "finding " << i;
    }
}

void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) ExpectFindings(c);
}

// Worked column: "<img " is 5 characters, "src=" 4, the address 27 and a blank 1, so onerror
// starts at 38. Findings point at the attribute name. <svg>, <math> and <template> each get their
// own error, and the script inside each is reported as well.
TEST(DescriptionCheckTest, ActiveContentIsRefused) {
    // In the long-name case the element name itself ends in onclick (characters 72 to 78). Only
    // the attribute after the blank, at 80, is reported. The <isindex> case shows that the form
    // and input the parser builds from it both take its place.
    ExpectAll({
        {"script element", "<p>Hi</p><script>alert(1)</script>", {{1, 10, E, "<script> runs JavaScript"}}},
        {"script in capitals, tag split over lines", "<SCRIPT\nSRC=\"x.js\">\n</SCRIPT>", {{1, 1, E, "<script>"}}},
        {"script inside svg", "<svg><script>alert(1)</script></svg>",
         {{1, 1, E, "<svg> is read differently by browsers"}, {1, 6, E, "<script>"}}},
        {"script inside math", "<math><script>alert(1)</script></math>",
         {{1, 1, E, "<math> is read differently"}, {1, 7, E, "<script>"}}},
        {"script inside a template", "<template><script>1</script></template>",
         {{1, 1, E, "<template> is read differently"}, {1, 11, E, "<script>"}}},
        {"event attribute", "<img src=https://i.ebayimg.com/x.jpg onerror=alert(1)>",
         {{1, 38, E, "event attribute onerror"}}},
        {"event attribute in capitals, unquoted", "<BODY ONLOAD=go()>", {{1, 7, E, "onload"}}},
        {"event attribute after a long name ending alike", "<" + std::string(70, 'x') + "onclick onclick=alert(1)>",
         {{1, 1, E, "is not among the elements"}, {1, 80, E, "event attribute onclick"}}},
        {"event attribute after a repeated attribute without value",
         "<img src=https://i.ebayimg.com/x.jpg alt alt onerror=alert(1)>", {{1, 46, E, "event attribute onerror"}}},
        {"event attribute on an unknown element", "<blob onmouseover='x()'>",
         {{1, 1, E, "<blob> is not among the elements"}, {1, 7, E, "onmouseover"}}},
        {"event attribute in svg", "<svg onload=alert(1)>", {{1, 1, E, "<svg>"}, {1, 6, E, "onload"}}},
        {"meta refresh", "<meta http-equiv=\"Refresh\" content=\"0;url=https://www.ebay.com/\">",
         {{1, 1, E, "meta http-equiv=\"refresh\""}}},
        {"other meta is fine", "<meta charset=\"utf-8\"><meta name=\"keywords\" content=\"lamp\">", {}},
        {"form and its controls",
         "<form action=\"https://www.ebay.com/\">\n<input name=q>\n<select><option>1</select>\n"
         "<textarea>x</textarea><button>Go</button></form>",
         {{1, 1, E, "<form> is a form"},
          {2, 1, E, "<input> is a form control"},
          {3, 1, E, "<select>"},
          {4, 1, E, "<textarea>"},
          {4, 23, E, "<button>"}}},
        {"elements the parser makes out of one it replaces take its place", "<p>a\n<isindex prompt=x>",
         {{2, 1, E, "<form> is a form"}, {2, 1, E, "<input> is a form control"}}},
        {"frames and plug-ins",
         "<iframe src=\"https://www.ebay.com/\"></iframe><embed src=a.swf><object data=a.swf></object>"
         "<applet code=A></applet>",
         {{1, 1, E, "<iframe> is a frame"},
          {1, 46, E, "<embed> is a plug-in"},
          {1, 63, E, "<object>"},
          {1, 91, E, "<applet>"}}},
        {"tag left open at the end, which the marketplace's page completes", "<p>x</p><iframe src=https://www.ebay.com/ <",
         {{1, 9, E, "<iframe>"}}},
        {"link left open inside its quoted address", "<p>x</p>\n<a href=\"javascript:alert(1)",
         {{2, 4, E, "runs script"}}},
        {"a lone less-than sign at the end is text", "<p>5 is < 6", {}},
        {"quoted greater-than sign in the tag left open", "<a title=\"a>b\" href=javascript:alert(1)", {{1, 16, E, "runs script"}}},
        {"text ending in a comment or a script", "<!-- <a href=\"javascript:1\"", {}},
        {"css behavior and binding",
         "<div style=\"behavior: url(https://a.example/x.htc)\">x</div><style>b{-moz-binding:url(https://a.example/x.xml#x)}</style>",
         {{1, 6, E, "behavior or binding"}, {1, 69, E, "behavior or binding"}}},
        {"css expression", "<div style=\"width:expression(alert(1))\">x</div>", {{1, 6, E, "expression()"}}},
    });
}

// Every spelling that a browser resolves to a script scheme is caught: entities with or without a
// semicolon, tabs or newline entities inside the scheme, and blanks or control characters before
// it. The message keeps the address's own letter case, as the VBScript case shows.
TEST(DescriptionCheckTest, ScriptAddressesAreRefusedHoweverSpelled) {
    // An svg <set> that writes href or an event attribute is checked as if that attribute were
    // written: in "<svg><a><set attributeName=\"href\" to=" the to attribute starts at 35, and the
    // finding is placed there.
    ExpectAll({
        {"plain", "<a href=\"javascript:alert(1)\">x</a>", {{1, 4, E, "javascript:alert(1) runs script"}}},
        {"letter case, no quotes", "<a href=JaVaScRiPt:alert(1)>x</a>", {{1, 4, E, "runs script"}}},
        {"hex entity in the scheme", "<a href=\"jav&#x61;script:alert(1)\">x</a>", {{1, 4, E, "runs script"}}},
        {"decimal entity, no semicolon", "<a href=\"&#106avascript:alert(1)\">x</a>", {{1, 4, E, "runs script"}}},
        {"named entity for the colon", "<a href=\"javascript&colon;alert(1)\">x</a>", {{1, 4, E, "runs script"}}},
        {"tab inside the scheme", "<a href=\"java\tscript:alert(1)\">x</a>", {{1, 4, E, "runs script"}}},
        {"newline entity inside the scheme", "<a href=\"java&NewLine;script:alert(1)\">x</a>", {{1, 4, E, "runs script"}}},
        {"blanks and a control character in front", "<a href=\" &#1; javascript:alert(1)\">x</a>",
         {{1, 4, E, "runs script"}}},
        {"vbscript", "<a href=\"VBScript:MsgBox(1)\">x</a>", {{1, 4, E, "VBScript:MsgBox(1) runs script"}}},
        {"data page", "<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>", {{1, 4, E, "can carry a page with script"}}},
        {"script address in a picture", "<img src=\"javascript:alert(1)\">", {{1, 6, E, "runs script"}}},
        {"script address in a frame", "<iframe src=\"javascript:alert(1)\"></iframe>",
         {{1, 1, E, "<iframe>"}, {1, 9, E, "runs script"}}},
        {"xlink:href in svg", "<svg><a xlink:href=\"javascript:alert(1)\"><text>x</text></a></svg>",
         {{1, 1, E, "<svg>"}, {1, 9, E, "runs script"}}},
        {"svg animation writing a link", "<svg><a><set attributeName=\"href\" to=\"javascript:alert(1)\"/></a></svg>",
         {{1, 1, E, "<svg>"}, {1, 35, E, "runs script"}}},
        {"svg animation writing an event", "<svg><set attributeName=\"onmouseover\" to=\"alert(1)\"/></svg>",
         {{1, 1, E, "<svg>"}, {1, 39, E, "event attribute onmouseover"}}},
        {"math link", "<math href=\"javascript:alert(1)\"><mi>x</mi></math>",
         {{1, 1, E, "<math>"}, {1, 7, E, "runs script"}}},
        {"script address in style", "<div style=\"background:url('javascript:alert(1)')\">x</div>",
         {{1, 6, E, "runs script"}}},
    });
}

// An http link to the marketplace gives one error, and an http link elsewhere gives two at the
// same column. The host is read as a browser reads it: userinfo before @ is dropped, a backslash
// ends the host, %2E becomes a dot, and an address starting with two slashes or two backslashes
// still names a host.
TEST(DescriptionCheckTest, LinksMayGoOnlyToTheMarketplaceOverHttps) {
    // In the ping case the href is fine. The ping attribute starts at 38, after "<a " and 33
    // characters of href with its quotes and a blank, and only its second address is reported. In
    // the last case the parser's copy of <a>, reopened after <p>, adds no second pair of findings.
    ExpectAll({
        {"http link to an item", "<a href=\"http://www.ebay.com/itm/1\">x</a>", {{1, 4, E, "goes over http"}}},
        {"http link elsewhere", "<a href=\"http://shop.example.com/\">x</a>",
         {{1, 4, E, "goes over http"}, {1, 4, E, "link to shop.example.com leaves the marketplace"}}},
        {"https link elsewhere", "<a href=\"https://shop.example.com/\">x</a>", {{1, 4, E, "shop.example.com leaves"}}},
        {"marketplace name as userinfo", "<a href=\"https://www.ebay.com@evil.example/\">x</a>",
         {{1, 4, E, "link to evil.example leaves"}}},
        {"backslash ends the host", "<a href=\"https://evil.example\\@www.ebay.com/\">x</a>",
         {{1, 4, E, "link to evil.example leaves"}}},
        {"marketplace name as a subdomain", "<a href=\"https://www.ebay.com.evil.example/\">x</a>",
         {{1, 4, E, "www.ebay.com.evil.example leaves"}}},
        {"look-alike domain", "<a href=\"https://notebay.com/\">x</a>", {{1, 4, E, "notebay.com leaves"}}},
        {"escaped dot in the host", "<a href=\"https://ebay.com%2Eevil.example/\">x</a>",
         {{1, 4, E, "ebay.com.evil.example leaves"}}},
        {"no scheme, two slashes", "<a href=\"//evil.example/x\">x</a>", {{1, 4, E, "evil.example leaves"}}},
        {"no scheme, two backslashes", "<a href=\"\\\\evil.example\">x</a>", {{1, 4, E, "evil.example leaves"}}},
        {"area", "<map name=m><area href=\"https://evil.example/\"></map>", {{1, 19, E, "evil.example leaves"}}},
        {"base", "<base href=\"https://evil.example/\">", {{1, 7, E, "evil.example leaves"}}},
        {"svg link", "<svg><a href=\"https://evil.example/\"><text>x</text></a></svg>",
         {{1, 1, E, "<svg>"}, {1, 9, E, "evil.example leaves"}}},
        {"mailto", "<a href=\"MAILTO:me@example.com\">write</a>", {{1, 4, E, "mailto: link is refused"}}},
        {"ftp", "<a href=\"ftp://ftp.ebay.com/x\">x</a>", {{1, 4, E, "is not a marketplace page"}}},
        {"tel", "<a href=\"tel:+15551234\">x</a>", {{1, 4, E, "is not a marketplace page"}}},
        {"ping sends the click elsewhere", "<a href=\"https://www.ebay.com/itm/1\" ping=\"https://www.ebay.com/p https://track.example/p\">x</a>",
         {{1, 38, E, "link to track.example leaves"}}},
        {"link in html written with xlink", "<a xlink:href=\"https://evil.example/\">x</a>",
         {{1, 4, E, "attribute xlink:href is not among"}, {1, 4, E, "evil.example leaves"}}},
        {"no slashes after the scheme", "<a href=\"http:\\\\evil.example\">x</a>",
         {{1, 4, E, "goes over http"}, {1, 4, E, "evil.example leaves"}}},
        {"the same link copied by the parser is reported once",
         "<a href=\"http://x.example/\"><p>one</a>two",
         {{1, 4, E, "goes over http"}, {1, 4, E, "x.example leaves"}}},
    });
}

// Loading a picture, style sheet or media file over http is a warning, not an error as an http
// link is. Each distinct address in an element is reported once, and a srcset is split so that
// only its http candidate shows.
TEST(DescriptionCheckTest, PicturesAndStyleSheetsOverHttpAreBlocked) {
    // The style element's finding is placed in its text: on the second line ".x { background: " is
    // 17 characters, so URL( starts at 18. In the escaped case the backslash escape starts at 22.
    ExpectAll({
        {"picture", "<img src=\"http://pics.example.com/a.jpg\">",
         {{1, 6, W, "picture http://pics.example.com/a.jpg is not loaded over https"}}},
        {"only the http candidate of a srcset", "<img srcset=\"https://a.example/1.jpg 1x, http://b.example/2.jpg 2x\">",
         {{1, 6, W, "http://b.example/2.jpg"}}},
        {"the same address twice in one element is one finding",
         "<img src=\"http://a.example/1.jpg\" srcset=\"http://a.example/1.jpg\">", {{1, 6, W, "picture"}}},
        {"background attribute", "<table background=\"http://a.example/bg.gif\"><tr><td>x</td></tr></table>",
         {{1, 8, W, "background picture http://a.example/bg.gif"}}},
        {"url() in a style attribute", "<div style=\"background-image:url('http://a.example/bg.gif')\">x</div>",
         {{1, 6, W, "picture http://a.example/bg.gif"}}},
        {"url() in a style element, placed in its text", "<style>\n.x { background: URL( http://a.example/y.png ) }\n</style>",
         {{2, 18, W, "http://a.example/y.png"}}},
        {"escaped url()", "<style>.x{background:\\75 rl(http://a.example/y.png)}</style>", {{1, 22, W, "http://a.example/y.png"}}},
        {"style sheet link", "<link rel=\"Stylesheet\" href=\"http://a.example/s.css\">", {{1, 24, W, "style sheet http://a.example/s.css"}}},
        {"imported style sheet", "<style>@import \"http://a.example/s.css\";</style>", {{1, 8, W, "style sheet http://a.example/s.css"}}},
        {"picture button", "<input type=image src=\"http://a.example/b.png\">",
         {{1, 1, E, "<input> is a form control"}, {1, 19, W, "picture http://a.example/b.png"}}},
        {"svg picture", "<svg><image xlink:href=\"http://a.example/p.png\"/></svg>",
         {{1, 1, E, "<svg>"}, {1, 13, W, "http://a.example/p.png"}}},
        {"video", "<video poster=\"http://a.example/p.jpg\" src=\"http://a.example/v.mp4\"></video>",
         {{1, 8, W, "picture http://a.example/p.jpg"}, {1, 40, W, "media file http://a.example/v.mp4"}}},
    });
}

// Notes cover fixed and sticky positions however the rule is spelled: capitals, blanks around the
// colon, or an escaped letter in the property name. They also cover obsolete elements, <layer>
// included although the parser does not know it.
TEST(DescriptionCheckTest, ObsoleteMarkupAndFloatingPositionsGetNotes) {
    ExpectAll({
        {"fixed position", "<div style=\"position:fixed; top:0\">x</div>", {{1, 6, N, "position:fixed"}}},
        {"sticky position in capitals", "<div style=\"POSITION : Sticky\">x</div>", {{1, 6, N, "position:sticky"}}},
        {"escaped property name", "<div style=\"po\\73 ition:fixed\">x</div>", {{1, 6, N, "position:fixed"}}},
        {"fixed position after a tab in a style element", "<style>\n\t#a{position:fixed}</style>", {{2, 5, N, "position:fixed"}}},
        {"the same rule twice in one element is one finding", "<div style=\"position:fixed;position:fixed\">x</div>",
         {{1, 6, N, "position:fixed"}}},
        {"layer, an element the parser does not know", "<LAYER ID=\"a\">x</LAYER><ilayer>y</ilayer>",
         {{1, 1, N, "<layer> is obsolete"}, {1, 24, N, "<ilayer> is obsolete"}}},
        {"basefont", "<basefont size=4>", {{1, 1, N, "<basefont> is obsolete"}}},
        {"blink and marquee", "<blink>a</blink>\n<marquee>b</marquee>", {{1, 1, N, "<blink>"}, {2, 1, N, "<marquee>"}}},
    });
}

// None of these may give a finding: script-like words in text, comments or attributes that hold no
// address, marketplace links with capitals, a trailing dot and port 443, links within the page,
// https, protocol-relative and data: pictures, absolute positions, fixed backgrounds and old
// formatting elements.
TEST(DescriptionCheckTest, CleanMarkupStaysSilent) {
    ExpectAll({
        {"prose about JavaScript",
         "<p>This lamp needs no JavaScript: javascript:alert(1) is just text. onclick=\"x\" too.</p>", {}},
        {"https links to items and stores",
         "<a href=\"https://www.ebay.com/itm/250123456789\" target=\"_blank\">Lamp</a>\n"
         "<a href=\"https://www.ebay.com/str/lampshop\" target=\"_blank\">Store</a>\n"
         "<a href=\"HTTPS://WWW.EBAY.CO.UK.:443/usr/seller\">Seller</a>\n"
         "<a href=\"https://ebay.de/\">de</a><a href=\"https://www.ebay.com.au/itm/1\">au</a>",
         {}},
        {"links within the description", "<a href=\"#ShippingPayment\">Bid</a><a href=\"\">y</a>", {}},
        {"pictures on the marketplace's picture host and other https hosts",
         "<img src=\"https://i.ebayimg.com/images/g/abc/s-l1600.jpg\" style=\"max-width:100%\">"
         "<img src=\"https://pics.example.com/a.jpg\"><img src=\"//pics.example.com/b.jpg\">"
         "<img src=\"data:image/png;base64,iVBORw0KGgo=\">",
         {}},
        {"ordinary styles", "<div style=\"position:absolute;top:0;background-attachment:fixed\">x</div>", {}},
        {"old but working markup", "<center><font size=\"3\" color=\"red\">Thanks</font></center><table><tr><td>x</table>", {}},
        {"comments", "<!-- <script>alert(1)</script> <a href=\"http://x\"> -->", {}},
        {"addresses in attributes that are not addresses", "<p title=\"javascript:alert(1)\" class=\"http://x\">x</p>", {}},
        {"empty text", "", {}},
    });
}

// Worked case: in "<p>é ü <script>", <p>, é, a blank, ü and a blank fill columns 1 to 7, so
// <script> is at column 8 although it starts at byte 10.
TEST(DescriptionCheckTest, PositionsCountLinesAndCharacters) {
    // CR LF counts as one line break, and a leading UTF-8 byte order mark is skipped before
    // columns start.
    ExpectAll({
        {"tabs count one column", "<p>\n\t\t<script>x</script>", {{2, 3, E, "<script>"}}},
        {"attribute on the next line of its tag", "<p>\n<a\n  href=\"mailto:a@b\">x</a>", {{3, 3, E, "mailto"}}},
        {"characters, not bytes", "<p>\xC3\xA9 \xC3\xBC <script>x</script>", {{1, 8, E, "<script>"}}},
        {"windows line breaks", "<p>\r\n<p>\r\n<script>x</script>", {{3, 1, E, "<script>"}}},
        {"a byte order mark takes no column", "\xEF\xBB\xBF<script>x</script>", {{1, 1, E, "<script>"}}},
        {"findings in the order of the text",
         "<img src=\"http://a.example/1.jpg\">\n<script>x</script><div style=\"position:fixed\">x</div>",
         {{1, 6, W, "picture"}, {2, 1, E, "<script>"}, {2, 24, N, "position:fixed"}}},
    });
}

TEST(DescriptionCheckTest, InvalidBytesAndNulCharactersAreTolerated) {
    // The NUL is appended as a char of its own because a string literal would end at it.
    const std::string html = std::string("<p>\xFF\xFE\x80 x") + '\0' + "y</p><script></script>";
    const std::vector<Finding> found = CheckDescription(html);
    // The invalid bytes and the NUL neither stop the check nor add findings; the script after them
    // is the one finding.
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].line, 1);
    EXPECT_EQ(found[0].severity, Severity::Error);
}

TEST(DescriptionCheckTest, MessagesAreOneLineAndShort) {
    const std::string longAddress = "http://a.example/" + std::string(500, 'x') + "\n.jpg";
    // The address holds 500 letters and a line break, and onclick has a line break before its =.
    // Both findings must still give one-line messages under 200 bytes, so the address cannot
    // appear whole in its message.
    const std::vector<Finding> found = CheckDescription("<img src=\"" + longAddress + "\" onclick\n=x>");
    ASSERT_EQ(found.size(), 2u) << Describe(found);
    for (const Finding& f : found) {
        EXPECT_EQ(f.message.find('\n'), std::string::npos);
        EXPECT_LT(f.message.size(), 200u);
    }
}

TEST(DescriptionCheckTest, DeeplyNestedMarkupIsCheckedUpToWhereItGetsTooDeep) {
    // Far more unclosed elements than any description holds; the parser would
    // take minutes over them, and release its tree by recursion.
    std::string html = "<script>x</script>\n";
    for (int i = 0; i < 200000; ++i) html += "<div>";
    html += "<script>y</script>";
    const std::vector<Finding> found = CheckDescription(html);
    ASSERT_EQ(found.size(), 2u) << Describe(found);
    EXPECT_EQ(found[0].line, 1);
    EXPECT_NE(found[0].message.find("<script>"), std::string::npos);
    EXPECT_EQ(found[1].line, 2);
    EXPECT_GT(found[1].column, 1);
    EXPECT_EQ(found[1].severity, Severity::Error);
    EXPECT_NE(found[1].message.find("nests too deeply"), std::string::npos);
}

TEST(DescriptionCheckTest, ManyClosedOrSelfClosingElementsAreCheckedWhole) {
    std::string html;
    for (int i = 0; i < 20000; ++i) html += "<div><p>one<p>two<li>three<br><img src=\"https://a.example/p.jpg\"></div>\n";
    html += "<script>x</script>";
    const std::vector<Finding> found = CheckDescription(html);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].line, 20001);
    EXPECT_NE(found[0].message.find("<script>"), std::string::npos);
}

// Elements whose content parsers or contexts read as different markup are refused outright. What
// hides inside them, such as the img with onerror in a title, adds no finding of its own.
TEST(DescriptionCheckTest, ConstructsBrowsersReadOtherwiseAreRefused) {
    ExpectAll({
        {"noscript", "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
         {{1, 1, E, "<noscript> is read differently by browsers; remove it"}}},
        {"svg", "<svg></p><style><a title=\"</style><img src=x onerror=alert(1)>\">",
         {{1, 1, E, "<svg> is read differently"}}},
        {"math", "<p><math></br><mi>x</mi></math>", {{1, 4, E, "<math> is read differently"}}},
        {"template", "<div><template shadowrootmode=open><b>x</b></template></div>",
         {{1, 6, E, "<template> is read differently"}}},
        {"search", "<p>a<search>b</search>", {{1, 5, E, "<search> is read differently"}}},
        {"plaintext", "<plaintext><b>x", {{1, 1, E, "<plaintext> is read differently"}}},
        {"xmp", "<xmp><b>x</b></xmp>", {{1, 1, E, "<xmp> is read differently"}}},
        {"noembed", "<noembed>x</noembed>", {{1, 1, E, "<noembed> is read differently"}}},
        {"noframes", "<noframes>x</noframes>", {{1, 1, E, "<noframes> is read differently"}}},
        {"menuitem", "<menu><menuitem>x</menuitem></menu>", {{1, 7, E, "<menuitem> is read differently"}}},
        {"dialog", "<p>a<dialog open>b</dialog>", {{1, 5, E, "<dialog> is read differently"}}},
    });
}

TEST(DescriptionCheckTest, OnlyWhatDescriptionsUseIsAllowed) {
    // Elements, attributes, CSS properties and at-rules are checked against what descriptions use.
    // Custom elements with a hyphen, prefixed elements such as o:p, data- and aria- attributes,
    // vendor-prefixed and custom properties, nested rules, @media, @keyframes and a UTF-8 meta all
    // pass. A refused element's other attributes add no finding.
    ExpectAll({
        {"unknown element", "<blob>x</blob>", {{1, 1, E, "<blob> is not among the elements a description may use"}}},
        {"custom elements and office markup pass", "<my-box>x</my-box><p>y<o:p></o:p></p>", {}},
        {"unknown attribute", "<p srcdoc=\"x\">y</p>", {{1, 4, E, "attribute srcdoc is not among"}}},
        {"data and aria attributes pass", "<p data-id=\"1\" aria-label=\"x\" role=\"note\">y</p>", {}},
        {"stray quotes in a tag are slips, not features", "<p class=\"a\"\"b\">y</p>", {}},
        {"attributes of a refused element say nothing more", "<object data=a classid=b></object>",
         {{1, 1, E, "<object>"}}},
        {"unknown css property", "<p style=\"color:red;-webkit-user-modify:read-write\">y</p>",
         {{1, 4, E, "CSS property -webkit-user-modify is not among"}}},
        {"unknown css at-rule", "<style>@document url-prefix(){p{color:red}}</style>",
         {{1, 8, E, "CSS rule @document"}}},
        {"text pasted from Word", "<p class=MsoNormal style=\"mso-bidi-font-weight:normal;margin:0cm\">x<o:p></o:p></p>"
                                  "<table bordercolor=\"#ccc\"><tr><td>y</td></tr></table>", {}},
        {"prefixed and custom properties pass",
         "<p style=\"-webkit-box-sizing:border-box;--gap:4px;-moz-border-radius:2px\">y</p>", {}},
        {"nested rules are not properties", "<style>div{color:red; p:hover{color:blue}} a:link{color:red}</style>", {}},
        {"keyframes and media", "<style>@media (max-width:600px){p{width:100%}} @keyframes k{from{opacity:0}to{opacity:1}}</style>", {}},
        {"meta charset utf-8", "<meta charset=\"UTF-8\"><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", {}},
    });
}

TEST(DescriptionCheckTest, OrdinaryLayoutCssAndGalleryAttributesPass) {
    // A typical layout block with grid, flex, borders, fonts and the usual link and image
    // attributes must give no finding. Any property or attribute here that the check does not
    // accept would make this test fail.
    const std::string block =
        "<div style=\"display:grid;grid-template-columns:repeat(2,1fr);gap:8px;max-width:600px;margin:0 auto;"
        "padding:8px;border:1px solid #999;border-radius:4px;background-color:#fff;color:#333;"
        "font-family:Arial,sans-serif;font-size:14px;font-weight:bold;text-align:center;"
        "text-decoration:none;line-height:1.4;min-height:40px;box-sizing:border-box\">\n"
        "<a href=\"https://www.ebay.com/itm/1\" target=\"_blank\" rel=\"noopener\" title=\"Lamp\" "
        "style=\"display:inline-block;vertical-align:top\">"
        "<img src=\"https://i.ebayimg.com/images/g/a/s-l500.jpg\" alt=\"Lamp\" width=\"200\" height=\"200\" "
        "loading=\"lazy\" style=\"width:100%;height:auto;object-fit:cover;aspect-ratio:1/1\"></a>\n"
        "<span style=\"display:flex;flex-wrap:wrap;justify-content:center;align-items:center\">x</span></div>";
    const std::vector<Finding> found = CheckDescription(block);
    EXPECT_TRUE(found.empty()) << Describe(found);
}

// Hosts that the policy allows only for one stated purpose give a note naming that purpose. The
// dispute resolution host is allowed only at that page's path, a look-alike host is still an
// error, and an allowed host over http stays an http error.
TEST(DescriptionCheckTest, LinksThePolicyAllowsOnAConditionAreNotes) {
    ExpectAll({
        {"product video", "<a href=\"https://www.youtube.com/watch?v=abc\">Video</a>",
         {{1, 4, N, "youtube.com is allowed only for a video of this item"}}},
        {"short video address", "<a href=\"https://youtu.be/abc\">Video</a>", {{1, 4, N, "video of this item"}}},
        {"vimeo", "<a href=\"https://vimeo.com/123\">Video</a>", {{1, 4, N, "video"}}},
        {"approved carrier", "<a href=\"https://www.ups.com/track?tracknum=1\">Track</a>",
         {{1, 4, N, "ups.com is allowed only for shipping or tracking"}}},
        {"another carrier", "<a href=\"https://www.dhl.de/de/privatkunden.html\">DHL</a>", {{1, 4, N, "dhl.de"}}},
        {"EU dispute resolution page", "<a href=\"https://ec.europa.eu/consumers/odr/\">OS-Plattform</a>",
         {{1, 4, N, "information the law requires you to show (the EU online dispute resolution page)"}}},
        {"other pages of the same host are not", "<a href=\"https://ec.europa.eu/info/\">EU</a>",
         {{1, 4, E, "ec.europa.eu leaves the marketplace"}}},
        {"look-alike video host", "<a href=\"https://youtube.com.evil.example/\">x</a>", {{1, 4, E, "leaves"}}},
        {"an allowed site over http stays an error", "<a href=\"http://vimeo.com/1\">x</a>",
         {{1, 4, E, "goes over http"}}},
    });
}

// Addresses that resolve against the description's frame, or that do not parse (a blank in the
// host, no host, a port over 65535), give warnings. A link to a place in the page, an empty href,
// a protocol-relative picture and url(#g) pass.
TEST(DescriptionCheckTest, RelativeAndInvalidAddressesShowNothing) {
    ExpectAll({
        {"link without scheme", "<a href=\"stores.example/me\">x</a>",
         {{1, 4, W, "The link stores.example/me resolves against the marketplace's description frame and shows nothing"}}},
        {"link to a path", "<a href=\"/itm/1\">x</a>", {{1, 4, W, "link /itm/1 resolves against"}}},
        {"placeholder picture", "<img src=\"Enter eBay Item Gallery Picture URL\">",
         {{1, 6, W, "picture Enter eBay Item Gallery Picture URL resolves against"}}},
        {"relative url() in style", "<p style=\"background:url(bg.png)\">x</p>", {{1, 4, W, "picture bg.png resolves"}}},
        {"relative srcset", "<img srcset=\"a.jpg 1x, https://i.ebayimg.com/b.jpg 2x\" alt=x>",
         {{1, 6, W, "picture a.jpg resolves"}}},
        {"blank in the host", "<a href=\"https://www.e bay.com/\">x</a>", {{1, 4, W, "is not a valid address"}}},
        {"no host", "<img src=\"https://\">", {{1, 6, W, "is not a valid address"}}},
        {"bad port", "<a href=\"https://www.ebay.com:99999/\">x</a>", {{1, 4, W, "not a valid address"}}},
        {"a place in the page, an empty link and a protocol-relative picture are fine",
         "<a href=\"#top\">t</a><a href=\"\">e</a><img src=\"//i.ebayimg.com/x.jpg\"><p style=\"fill:url(#g)\">x</p>", {}},
    });
}

TEST(DescriptionCheckTest, BytesAreReadAsABrowserReadsThem) {
    // Builds UTF-16 from ASCII: the byte order mark, then each character as two bytes, with the
    // zero byte first for big-endian and second for little-endian.
    const auto utf16 = [](const std::string& ascii, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    ExpectAll({
        {"UTF-16LE", utf16("<p>x</p>\n<img src=x onerror=alert(1)>", false),
         {{2, 6, W, "picture x resolves"}, {2, 12, E, "event attribute onerror"}}},
        {"UTF-16BE", utf16("<script>1</script>", true), {{1, 1, E, "<script>"}}},
        {"the byte order mark overrides the declared encoding",
         utf16("<meta charset=\"iso-2022-jp\"><b>x</b>", false), {}},
        {"UTF-8 byte order mark over a declaration", "\xEF\xBB\xBF<meta charset=\"windows-1252\"><b>x</b>", {}},
        {"another encoding declared", "<meta charset=\"windows-1252\"><b>x</b>",
         {{1, 1, W, "declares the encoding windows-1252"}}},
        {"declared in a content type", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">",
         {{1, 1, W, "ISO-8859-1"}}},
        {"an encoding that changes the markup", "<meta charset=\"ISO-2022-JP\"><b>x</b>",
         {{1, 1, E, "makes browsers read other markup"}}},
        {"UTF-7", "<meta charset=\"utf-7\">+ADw-script+AD4-", {{1, 1, E, "utf-7 makes browsers read other markup"}}},
        {"invalid UTF-8 is one character each", "<p>\xC3\x28\xFF <script>x</script>", {{1, 8, E, "<script>"}}},
    });
}

TEST(DescriptionCheckTest, StyleTextIsReadAsBrowsersReadIt) {
    ExpectAll({
        {"a /* inside a string hides nothing",
         "<style>p{content:\"/*\"} b{background:url(http://a.example/x.png)} i{content:\"*/\"}</style>",
         {{1, 37, W, "http://a.example/x.png is not loaded over https"}}},
        {"svg style split into pieces", "<svg><style>@import 'htt<!---->p://a.example/s.css';</style></svg>",
         {{1, 1, E, "<svg>"}, {1, 13, W, "style sheet http://a.example/s.css"}}},
        {"image-set strings", "<p style=\"background-image:image-set('http://a.example/1.png' 1x)\">x</p>",
         {{1, 4, W, "http://a.example/1.png"}}},
        {"-webkit-image-set", "<p style=\"background:-webkit-image-set(url(http://a.example/2.png) 1x)\">x</p>",
         {{1, 4, W, "http://a.example/2.png"}}},
        {"font src()", "<style>@font-face{font-family:f;src:src(\"http://a.example/f.woff\")}</style>",
         {{1, 41, W, "http://a.example/f.woff"}}},
        {"data: style sheet", "<link rel=stylesheet href=\"data:text/css,p%7Bbackground:url(http://a.example/d.png)%7D\">",
         {{1, 22, W, "http://a.example/d.png"}}},
        {"base64 data: style sheet",
         "<link rel=stylesheet href=\"data:text/css;base64,cHtiYWNrZ3JvdW5kOnVybCgnamF2YXNjcmlwdDphbGVydCgxKScpfQ==\">",
         {{1, 22, E, "runs script"}}},
        {"data: style sheet importing another",
         "<style>@import url(\"data:text/css,@import 'http://a.example/i.css';\");</style>",
         {{1, 8, W, "style sheet http://a.example/i.css"}}},
        {"svg presentation attribute", "<svg><rect fill=\"url(http://a.example/p.svg#p)\" cursor=\"url(x.cur), auto\"/></svg>",
         {{1, 1, E, "<svg>"}, {1, 12, W, "http://a.example/p.svg#p"}, {1, 49, W, "x.cur resolves"}}},
        {"link of any rel", "<link rel=preload href=\"http://a.example/p.png\" as=image>",
         {{1, 19, W, "linked resource http://a.example/p.png"}}},
        {"a bad url loads nothing", "<p style=\"background:url(http://a.example/a b.png)\">x</p>", {}},
    });
}

TEST(DescriptionCheckTest, AnElementsAttributesPastThePassLimitAreAnError) {
    std::string tag = "<p";
    for (int i = 0; i < 1000; ++i) tag += " data-a" + std::to_string(i) + "=1";
    // The element carries 1000 attributes before its onclick, so the onclick lies past the limit
    // on attributes checked per element.
    const std::string html = "<b>x</b>\n" + tag + " onclick=alert(1)>y</p><script>z</script>";
    const std::vector<Finding> found = CheckDescription(html);
    // Two findings only: one "too many attributes" error on the element's line stands in place of
    // the onclick error, and checking resumes after the tag.
    ASSERT_EQ(found.size(), 2u) << Describe(found);
    EXPECT_EQ(found[0].line, 2);
    EXPECT_EQ(found[0].severity, Severity::Error);
    EXPECT_NE(found[0].message.find("too many attributes"), std::string::npos);
    EXPECT_NE(found[1].message.find("<script>"), std::string::npos);  // what follows the tag is still checked
}

TEST(DescriptionCheckTest, ARowTableOfUnclosedFontsIsCheckedWhole) {
    std::string html = "<table>";
    // Each row leaves a <font> open. 2500 rows must hit neither a depth limit nor a size limit,
    // and only the script after the table is reported.
    for (int i = 0; i < 2500; ++i) html += "<tr><td><font size=\"2\" color=\"#333\">cell</td></tr>\n";
    html += "</table><script>x</script>";
    const std::vector<Finding> found = CheckDescription(html);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_NE(found[0].message.find("<script>"), std::string::npos);
}

TEST(DescriptionCheckTest, AHugeHostileInputEndsWithAClearAnswer) {
    // 16 MB of the heaviest shapes: formatting elements left open and copied
    // again and again, "<" hidden in attribute values and comments.
    std::string html;
    const std::string piece = "<p><b id=1><i id=2><u id=3><font id=4><a title=\"<!--<div><span>\">x</p>\n";
    while (html.size() < 16 * 1024 * 1024) html += piece;
    // Whatever the check reaches before its limits, its last finding must be the error whose
    // message starts "From here on the markup", so the answer never ends without a verdict.
    const std::vector<Finding> found = CheckDescription(html);
    ASSERT_FALSE(found.empty());
    const Finding& last = found.back();
    EXPECT_EQ(last.severity, Severity::Error);
    EXPECT_EQ(last.message.find("From here on the markup"), 0u) << last.message;
}

// ---------------------------------------------------------------------------
// The program's own gallery scripts

std::string Fixture(const std::string& name) {
    // Reads a saved script from the scripts folder under QUILLET_FIXTURES in binary mode, so its
    // bytes and line breaks reach the check unchanged.
    std::ifstream file(std::filesystem::path(QUILLET_FIXTURES) / "scripts" / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Counts the findings of one severity whose message contains the given piece.
int CountSaying(const std::vector<Finding>& found, Severity severity, const std::string& says) {
    return static_cast<int>(std::count_if(found.begin(), found.end(), [&](const Finding& f) {
        return f.severity == severity && f.message.find(says) != std::string::npos;
    }));
}

// Each fixture's findings must be exactly its scripts, one <layer> note, two errors for each http
// link and one warning for each http picture. The first finding must be the first <SCRIPT> at
// column 1.
TEST(DescriptionCheckTest, FilledGalleryScriptsGetWhatTheirContentCallsFor) {
    struct Script {
        const char* fixture;
        int scripts;       // the writing script, the floating script, the window-maximise script
        int httpLinks;     // featured item (picture, title, subtitle), store, maker, four related items
        int httpPictures;  // the featured picture
    };
    for (const Script& s : {Script{"style5_subtitle_winmax.txt", 3, 9, 1}, Script{"style5_no_subtitle.txt", 2, 8, 1},
                            Script{"style4_winmax.txt", 3, 6, 0}}) {
        const std::vector<Finding> found = CheckDescription(Fixture(s.fixture));
        SCOPED_TRACE(std::string(s.fixture) + "\n" + Describe(found));
        EXPECT_EQ(CountSaying(found, E, "<script> runs JavaScript"), s.scripts);
        EXPECT_EQ(CountSaying(found, N, "<layer> is obsolete"), 1);
        EXPECT_EQ(CountSaying(found, E, "goes over http"), s.httpLinks);
        EXPECT_EQ(CountSaying(found, E, "leaves the marketplace"), s.httpLinks);
        EXPECT_EQ(CountSaying(found, W, "is not loaded over https"), s.httpPictures);
        // Each http link to another host gives both an http error and a leaves-the-marketplace
        // error, hence the factor 2. For the first fixture that is 3 + 1 + 2 × 9 + 1 = 23, and any
        // finding of another kind changes the total.
        const int accounted = s.scripts + 1 + 2 * s.httpLinks + s.httpPictures;
        EXPECT_EQ(static_cast<int>(found.size()), accounted);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front().line, 19);  // the first <SCRIPT> after the comment banner
        EXPECT_EQ(found.front().column, 1);
    }
}

TEST(DescriptionCheckTest, UnfilledTemplatesOfBothStylesAreRefusedForTheirScripts) {
    for (const std::string_view style : {kStyleOneGallery, kStyleFourGrab}) {
        const std::string script = JoinLines(TemplateLines(style, "http://maker.example.com"));
        const std::vector<Finding> found = CheckDescription(script);
        SCOPED_TRACE(std::string(style) + "\n" + Describe(found));
        EXPECT_GE(CountSaying(found, E, "<script> runs JavaScript"), 2);
        EXPECT_EQ(CountSaying(found, N, "<layer> is obsolete"), 1);
        EXPECT_GE(CountSaying(found, E, "maker.example.com leaves the marketplace"), 1);
        EXPECT_EQ(CountSaying(found, N, "position:"), 0);  // the floating div is absolute, which frames keep
    }
}

}  // namespace
