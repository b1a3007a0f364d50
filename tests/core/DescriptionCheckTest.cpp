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

constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;
constexpr Severity N = Severity::Note;

// A finding as a test expects it: its place, its severity and a piece of its message.
struct Expected {
    int line;
    int column;
    Severity severity;
    const char* says;
};

struct Case {
    const char* name;
    std::string html;
    std::vector<Expected> findings;
};

std::string Describe(const std::vector<Finding>& findings) {
    std::ostringstream text;
    for (const Finding& f : findings)
        text << "  " << f.line << ":" << f.column << ": " << market::SeverityName(f.severity) << ": " << f.message << "\n";
    return text.str();
}

void ExpectFindings(const Case& c) {
    const std::vector<Finding> found = CheckDescription(c.html);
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

TEST(DescriptionCheckTest, ActiveContentIsRefused) {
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

TEST(DescriptionCheckTest, ScriptAddressesAreRefusedHoweverSpelled) {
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

TEST(DescriptionCheckTest, LinksMayGoOnlyToTheMarketplaceOverHttps) {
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

TEST(DescriptionCheckTest, PicturesAndStyleSheetsOverHttpAreBlocked) {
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

TEST(DescriptionCheckTest, PositionsCountLinesAndCharacters) {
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
    const std::string html = std::string("<p>\xFF\xFE\x80 x") + '\0' + "y</p><script></script>";
    const std::vector<Finding> found = CheckDescription(html);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].line, 1);
    EXPECT_EQ(found[0].severity, Severity::Error);
}

TEST(DescriptionCheckTest, MessagesAreOneLineAndShort) {
    const std::string longAddress = "http://a.example/" + std::string(500, 'x') + "\n.jpg";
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

// ---------------------------------------------------------------------------
// The program's own gallery scripts

std::string Fixture(const std::string& name) {
    std::ifstream file(std::filesystem::path(QUILLET_FIXTURES) / "scripts" / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int CountSaying(const std::vector<Finding>& found, Severity severity, const std::string& says) {
    return static_cast<int>(std::count_if(found.begin(), found.end(), [&](const Finding& f) {
        return f.severity == severity && f.message.find(says) != std::string::npos;
    }));
}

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
