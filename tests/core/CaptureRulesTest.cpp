// Which rules a saved page is read by, today's rules, and the HTML reading beneath them.
#include "capture/CaptureRules.h"
#include "capture/CaptureStatus.h"
#include "capture/CullText.h"
#include "html/HtmlScan.h"
#include "capture/TodaysItemPage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Built once from a test host. Cases expect exactly this value whenever a page offers no usable
// picture, so they never depend on its form.
const std::string kFallback = cull::FallbackPictureAddress("images.test");
// An item address on a local server, which plays no part in choosing the rules, unlike the check
// addresses below.
const std::string kItemAddress = "http://127.0.0.1:8080/ws/eBayISAPI.dll?ViewItem&item=110022";

// ---------------------------------------------------------------------------
// Character references, white space and escaping

struct DecodeCase {
    std::string raw;
    // Decoding differs by context: in an attribute value, a legacy name without ";" stays literal
    // when "=" or a letter follows it.
    html::Context context;
    std::string expected;
};

// Worked example: "&notit;" is no known name, but its prefix "&not" is a legacy name allowed
// without ";". It becomes "¬" followed by "it;", while "&notin;" matches the longer name whole.
TEST(HtmlDecodeReferences, DecodesAsABrowserDoes)
{
    using html::Context;
    // Cases cover named references, decimal and hex numbers (either case of "x"), numbers in the
    // C1 range, invalid numbers, missing semicolons and text that is no reference at all. Zero, a
    // surrogate, a value past the Unicode range and a number too long to hold each give the same
    // three-byte sequence rather than vanishing or staying as text.
    const DecodeCase cases[] = {
        {"Lamp &amp; shade", Context::Text, "Lamp & shade"},
        {"&lt;b&gt; &quot;x&quot; &apos;y&apos;", Context::Text, "<b> \"x\" 'y'"},
        {"caf&eacute; &Eacute;", Context::Text, "café É"},
        {"&#233;&#xE9;&#XE9;&#x1F600;", Context::Text, "ééé\xF0\x9F\x98\x80"},
        {"&#128; &#x96; &#150;", Context::Text, "€ – –"},             // the C1 range read as Windows-1252
        {"&#0; &#xD800; &#x110000; &#99999999999;", Context::Text, "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"&#65 &#x41x", Context::Text, "A Ax"},                          // no semicolon needed
        {"&# &#x; &;", Context::Text, "&# &#x; &;"},                     // no digits, no name
        {"&copy 2024 &amp", Context::Text, "© 2024 &"},                  // legacy names without ";"
        {"&notit; &notin;", Context::Text, "¬it; ∉"},                    // the longest known name wins
        {"&unknown; &bogus", Context::Text, "&unknown; &bogus"},
        {"&nbsp;x&NotNestedGreaterGreater;", Context::Text, "\xC2\xA0x\xE2\xAA\xA2\xCC\xB8"},
        {"a?b=1&copy=2&amp;c", Context::AttributeValue, "a?b=1&copy=2&c"},  // "&copy=" is no reference here
        {"&copyx &copy; &copy.", Context::AttributeValue, "&copyx © ©."},
        {"trailing &", Context::Text, "trailing &"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE attaches the raw input to any failure inside this iteration.
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(html::DecodeReferences(c.raw, c.context), c.expected);
    }
}

TEST(HtmlCollapseWhiteSpace, MakesEveryRunOneBlankAndTrims)
{
    // Runs of ASCII white space and of Unicode spaces such as no-break, em and ideographic spaces
    // all become one blank, and the ends are trimmed. Text made only of white space gives the
    // empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"  Brass \t\r\n lamp  ", "Brass lamp"},
        {"\xC2\xA0" "Brass\xC2\xA0\xC2\xA0lamp\xC2\xA0", "Brass lamp"},       // no-break spaces
        {"a\xE2\x80\x83" "b\xE3\x80\x80" "c\xE2\x80\xAF" "d", "a b c d"},      // em, ideographic, narrow no-break
        {"a\xC2\xA1" "b", "a\xC2\xA1" "b"},                                     // an inverted "!" is no space
        {"\f\n", ""},
        {"", ""},
        {"one", "one"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(html::CollapseWhiteSpace(text), expected) << text;
}

TEST(HtmlEscapeForHtml, WritesTheFourSpecialCharactersAsReferences)
{
    // Only &, <, > and the double quote change. The single quote stays as it is, unlike in
    // market::EscapeHtml, so the output fits text and double-quoted attributes.
    EXPECT_EQ(html::EscapeForHtml("a & b <c> \"d\" 'e'"), "a &amp; b &lt;c&gt; &quot;d&quot; 'e'");
    // Escaping is not idempotent: an existing reference gets its ampersand escaped again.
    EXPECT_EQ(html::EscapeForHtml("&amp;"), "&amp;amp;");
}

TEST(HtmlHasClass, MatchesWholeTokensOnly)
{
    // The class value is split on HTML white space, tab and newline included, and compared token
    // by token, exactly and case-sensitively.
    EXPECT_TRUE(html::HasClass("a x-item b", "x-item"));
    EXPECT_TRUE(html::HasClass("\tx-item\n", "x-item"));
    EXPECT_FALSE(html::HasClass("x-item-title", "x-item"));
    EXPECT_FALSE(html::HasClass("X-ITEM", "x-item"));  // class names are case-sensitive
    EXPECT_FALSE(html::HasClass("", "x-item"));
    // The attribute value is decoded before splitting, so a reference for the hyphen still
    // matches.
    EXPECT_TRUE(html::HasClass("x&#45;item", "x-item"));
}

// ---------------------------------------------------------------------------
// The scanner: each page is read to tokens, written here as a compact trace

std::string Trace(std::string_view page)
{
    // Text tokens are quoted, end tags get a leading slash, and start tags list each attribute as
    // [name=value]. Text appears as the scanner returns it, with references undecoded, as the
    // title case shows.
    std::string trace;
    html::Scanner scanner(page);
    // Next returns a reference, and the token is read fully before the following call. The scan
    // stops at the End token, which is not written.
    for (const html::Token* t = &scanner.Next(); t->kind != html::TokenKind::End; t = &scanner.Next()) {
        if (!trace.empty()) trace += ' ';
        if (t->kind == html::TokenKind::Text) {
            trace += "'" + std::string(t->text) + "'";
        } else if (t->kind == html::TokenKind::EndTag) {
            trace += "/" + std::string(t->name);
        } else {
            trace += std::string(t->name);
            for (const auto& a : t->attributes) trace += "[" + std::string(a.name) + "=" + std::string(a.value) + "]";
        }
    }
    return trace;
}

TEST(HtmlScanner, ReadsTagsAsTheBrowserTokenizerDoes)
{
    // Comments, doctypes and processing instructions give no token. A "<" not followed by a letter
    // stays text, and text starts a new token at each "<": "x < y <3 </ z> </>w" gives five text
    // tokens, as "</ z>" and "</>" vanish. Script and style content is skipped up to an end tag of
    // the same name in any letter case, so "</scripty>" does not end it. Title content stays one
    // raw text token. End tags keep no attributes.
    const std::pair<std::string, std::string> cases[] = {
        {"<p class=\"a b\" id='x' data-n=3 hidden>t</p>", "p[class=a b][id=x][data-n=3][hidden=] 't' /p"},
        {"<a title='say \"hi\"' href=\"x>y\">", "a[title=say \"hi\"][href=x>y]"},  // ">" inside quotes
        {"<img src=a.jpg/>", "img[src=a.jpg/]"},                                   // unquoted runs to ">"
        {"<br/><img\nsrc = \"a\"\n/>", "br img[src=a]"},
        {"<div class=\"x\"id=\"y\">", "div[class=x][id=y]"},                      // no blank between
        {"<DIV CLASS=A>x</DIV >", "DIV[CLASS=A] 'x' /DIV"},
        {"a<!-- <h1> -->b<!---->c<!-->d<!--->e", "'a' 'b' 'c' 'd' 'e'"},
        {"<!DOCTYPE html><?xml x?>a", "'a'"},
        {"x < y <3 </ z> </>w", "'x ' '< y ' '<3 ' ' ' 'w'"},
        {"<script>if (a<b) document.write('<h1>')</script>c", "script /script 'c'"},
        {"<STYLE>p>a{}</style >x", "STYLE /style 'x'"},
        {"<script>a</scripty></script>", "script /script"},
        {"<title>A &amp; <b>B</b></title>", "title 'A &amp; <b>B</b>' /title"},
        {"<p title=\"unfinished>text", ""},  // the page ends inside the tag: the tag is dropped
        {"<!-- never closed <h1>", ""},
        {"</p class=x>", "/p"},
        {"<script>never closed <h1>", "script"},
    };
    for (const auto& [page, expected] : cases) EXPECT_EQ(Trace(page), expected) << page;
}

// ---------------------------------------------------------------------------
// Today's rules

struct TodaysCase {
    const char* what;
    std::string page;
    // Only title, subtitle and picture of the expected item are compared.
    cull::CapturedItem expected;
};

// Opens a document through the end of its head and leaves the body to the caller.
std::string Head(const std::string& inside) { return "<!DOCTYPE html><html><head>" + inside + "</head>"; }

// Today's title markup: the heading holds a span, and the outer x-item-title element is left open.
const std::string kMainTitle =
    "<div class=\"x-item-title\"><h1 class=\"x-item-title__mainTitle\">"
    "<span class=\"ux-textspans ux-textspans--BOLD\">Brass Oil Lamp</span></h1>";

// The picture is the first og:image content, wherever it stands. Without one, it is the src of the
// first img inside a ux-image-carousel-item element, or its data-src when src is no web address.
// Only absolute http or https addresses count, and otherwise the fallback is used. A plain img, or
// one in the carousel's outer element, is not taken.
TEST(TodaysItemPage, ReadsTitleSubtitleAndPicture)
{
    // The title comes from an h1 whose class list holds x-item-title__mainTitle, its text gathered
    // through inner elements with script and comments skipped and white space collapsed. Without
    // such a heading, or when it holds only blanks, og:title is used, with " | eBay" removed only
    // when that is exactly its ending. The subtitle comes from any element classed
    // x-item-title__subTitle.
    const TodaysCase cases[] = {
        {"h1 with nested spans and extra classes",
         Head("<meta property=\"og:image\" content=\"https://i.test/g/s-l500.jpg\">") +
             "<body><div class=\"x-item-title\"><h1 class=\"big x-item-title__mainTitle  bold\">"
             "<span class=\"ux-textspans\">Brass <b>Oil</b></span>\n  <span>Lamp</span></h1>"
             "<div class=\"x-item-title__subTitle\"><span class=\"ux-textspans ux-textspans--SECONDARY\">"
             "Works, 1920s</span></div></div>",
         {"Brass Oil Lamp", "Works, 1920s", "https://i.test/g/s-l500.jpg"}},
        {"og: properties only",
         Head("<meta property=\"og:title\" content=\"Brass Oil Lamp | eBay\">"
              "<meta property=\"og:image\" content=\"https://i.test/p.jpg\">") + "<body><h1>Other</h1>",
         {"Brass Oil Lamp", "", "https://i.test/p.jpg"}},
        {"og:title without the site name", Head("<meta property=\"og:title\" content=\"Lamp | eBay Motors\">"),
         {"Lamp | eBay Motors", "", kFallback}},
        {"no subtitle", Head("") + "<body>" + kMainTitle + "<div class=\"x-price\">$20</div>",
         {"Brass Oil Lamp", "", kFallback}},
        {"entities and markup in the title",
         "<h1 class=\"x-item-title__mainTitle\"><span>Lamp &amp; shade &lt;new&gt; &quot;x&quot;"
         "&nbsp;&nbsp;caf&eacute; <i>&#x2013; rare</i><!-- note --></span></h1>",
         {"Lamp &amp; shade &lt;new&gt; &quot;x&quot; café – rare", "", kFallback}},
        {"markup only spelled with references stays text",
         "<h1 class=\"x-item-title__mainTitle\">&lt;script&gt;alert(1)&lt;/script&gt;</h1>",
         {"&lt;script&gt;alert(1)&lt;/script&gt;", "", kFallback}},
        {"single quotes, other attribute order, no quotes",
         "<meta content='https://i.test/q.jpg?a=1&amp;b=2' property='og:image'>"
         "<H1 id=t CLASS='x-item-title__mainTitle'>Lamp</H1>"
         "<div data-x=1 class=x-item-title__subTitle>Sub</div>",
         {"Lamp", "Sub", "https://i.test/q.jpg?a=1&amp;b=2"}},
        {"carousel picture without og:image",
         "<h1 class=\"x-item-title__mainTitle\">Lamp</h1>"
         "<div class=\"ux-image-carousel-item active image\"><img alt=\"x\" src=\"https://i.test/c1.jpg\"></div>"
         "<div class=\"ux-image-carousel-item image\"><img data-src=\"https://i.test/c2.jpg\"></div>",
         {"Lamp", "", "https://i.test/c1.jpg"}},
        {"carousel picture waiting in data-src",
         "<div class=\"ux-image-carousel-item\"><img src=\"data:image/gif;base64,R0lG\" "
         "data-src=\"https://i.test/c2.jpg\"></div>",
         {"", "", "https://i.test/c2.jpg"}},
        {"og:image wins over the carousel, wherever it stands",
         "<div class=\"ux-image-carousel-item\"><img src=\"https://i.test/c.jpg\"></div>"
         "<meta property=\"og:image\" content=\"https://i.test/og.jpg\">",
         {"", "", "https://i.test/og.jpg"}},
        {"an image outside the carousel is not taken",
         "<div class=\"ux-image-carousel\"><img src=\"https://i.test/logo.jpg\"></div>"
         "<div class=\"ux-image-carousel-item\"></div><img src=\"https://i.test/after.jpg\">",
         {"", "", kFallback}},
        {"a picture that is no web address is passed over",
         "<meta property=\"og:image\" content=\"javascript:alert(1)\">"
         "<div class=\"ux-image-carousel-item\"><img src=\"/relative.jpg\"></div>",
         {"", "", kFallback}},
        {"a quote in the picture address cannot end the attribute",
         "<meta property=\"og:image\" content='https://i.test/p.jpg\"onerror=\"alert(1)'>",
         {"", "", "https://i.test/p.jpg&quot;onerror=&quot;alert(1)"}},
        {"class names match whole tokens only",
         "<h1 class=\"x-item-title__mainTitle-old\">Wrong</h1><div class=\"x-item-title__subTitleX\">No</div>",
         {"", "", kFallback}},
        {"the title must be an h1",
         "<div class=\"x-item-title__mainTitle\">Div</div>"
         "<meta property=\"og:title\" content=\"From og | eBay\">",
         {"From og", "", kFallback}},
        {"script and comments inside the title are no text",
         "<h1 class=\"x-item-title__mainTitle\">Lamp<script>var t = '</h1>';</script><!-- x --> big</h1>",
         {"Lamp big", "", kFallback}},
        {"an unclosed inner element ends with the title",
         "<div><h1 class=\"x-item-title__mainTitle\"><span>Lamp<b>bold</div><p>after</p>",
         {"Lampbold", "", kFallback}},
        {"an empty title heading gives way to og:title",
         "<meta property=\"og:title\" content=\"Lamp | eBay\"><h1 class=\"x-item-title__mainTitle\"> <span>"
         "&nbsp;</span></h1>",
         {"Lamp", "", kFallback}},
        {"a line break is a blank", "<h1 class=\"x-item-title__mainTitle\">Lamp<br>shade</h1>",
         {"Lamp shade", "", kFallback}},
        {"a page of neither layout", "<html><body><h1>Lamp</h1><img src=\"https://i.test/x.jpg\"></body></html>",
         {"", "", kFallback}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Results are held escaped for HTML: references are decoded and the four special
        // characters written again. So "&amp;" in the page stays "&amp;", "&nbsp;" becomes a
        // blank, "&eacute;" a plain letter, and a quote in a picture address comes out as &quot;.
        const cull::CapturedItem item = cull::CullTodaysPage(c.page, kFallback);
        EXPECT_EQ(item.title, c.expected.title);
        EXPECT_EQ(item.subtitle, c.expected.subtitle);
        EXPECT_EQ(item.picture, c.expected.picture);
    }
}

TEST(TodaysItemPage, FirstOfEachMarkerCounts)
{
    const std::string page =
        "<meta property=\"og:image\" content=\"https://i.test/1.jpg\">"
        "<meta property=\"og:image\" content=\"https://i.test/2.jpg\">"
        "<h1 class=\"x-item-title__mainTitle\">One</h1><h1 class=\"x-item-title__mainTitle\">Two</h1>"
        "<div class=\"x-item-title__subTitle\">A</div><div class=\"x-item-title__subTitle\">B</div>";
    // Only the first of each marker is read, and the later og:image, heading and subtitle are
    // ignored.
    const cull::CapturedItem item = cull::CullTodaysPage(page, kFallback);
    EXPECT_EQ(item.title, "One");
    EXPECT_EQ(item.subtitle, "A");
    EXPECT_EQ(item.picture, "https://i.test/1.jpg");
}

TEST(TodaysItemPage, DocumentTitleIsTheFirstTitleElement)
{
    // Unlike the item fields, the document title is decoded and collapsed but not escaped again,
    // so "&amp;" becomes "&".
    EXPECT_EQ(cull::DocumentTitle("<head><title> Pardon &amp;\n Our </title></head><title>Second</title>"),
              "Pardon & Our");
    // An empty title element and a title inside a comment both give the empty string.
    EXPECT_EQ(cull::DocumentTitle("<title></title>"), "");
    EXPECT_EQ(cull::DocumentTitle("<!-- <title>Not</title> --><p>none"), "");
}

// ---------------------------------------------------------------------------
// The choice of rules

struct RulesCase {
    const char* what;
    std::string page;
    std::string address;
    cull::PageRules expected;
};

// Item markup decides first: an h1 classed itemTitle, in any letter case, means the classic layout
// even beside today's markers or a check title. Today's layout, marked by x-item-title__mainTitle
// on any element or by an og:title meta, also wins over a check title or address. Only then is a
// page a browser check: its title equals a check phrase, ignoring case, white space and trailing
// dots or an ellipsis, or its path is at or below /splashui/challenge. Everything else, the empty
// page included, gets the classic rules.
TEST(CaptureRules, ChoosesByWhatThePageHolds)
{
    using cull::PageRules;
    const std::string todays = "<h1 class=\"x-item-title__mainTitle\">Lamp</h1>";
    // The path is matched by whole segments, so "/splashui/challenger" is not below the check
    // path. The path inside a query string does not count. Check words in body text, or running on
    // past the phrase, do not count either.
    const RulesCase cases[] = {
        {"check page by its title", "<title>Pardon Our Interruption...</title>", kItemAddress,
         PageRules::BrowserCheck},
        {"check page title in other letter case, blanks and an ellipsis behind it",
         "<title> pardon our INTERRUPTION \xE2\x80\xA6 . </title>", kItemAddress, PageRules::BrowserCheck},
        {"check page of the other kind",
         "<title>Checking your browser before you access eBay.com</title>", kItemAddress, PageRules::BrowserCheck},
        {"check page by its address", "<title>eBay</title>",
         "https://www.ebay.com/splashui/challenge?ap=1&ru=https%3A%2F%2Fwww.ebay.com%2Fitm%2F1", PageRules::BrowserCheck},
        {"a film titled like the check", "<title>Pardon Our Interruption (DVD, 2019) | eBay</title>" + todays,
         kItemAddress, PageRules::TodaysLayout},
        {"the check's words inside a longer title", "<title>Film: Pardon Our Interruption</title>", kItemAddress,
         PageRules::ClassicLayout},
        {"the other check's words running on", "<title>Checking your browser before you accessories</title>",
         kItemAddress, PageRules::ClassicLayout},
        {"the check's title over an item of today's layout", "<title>Pardon Our Interruption</title>" + todays,
         kItemAddress, PageRules::TodaysLayout},
        {"the check's title over an item of the old layout",
         "<title>Pardon Our Interruption</title><h1 class=\"itemTitle\">Pardon Our Interruption</h1>", kItemAddress,
         PageRules::ClassicLayout},
        {"the check's address showing an item", "<title>eBay</title>" + todays,
         "https://www.ebay.com/splashui/challenge?ap=1", PageRules::TodaysLayout},
        {"below the check address", "", "http://127.0.0.1:8080/splashui/challenge/step2", PageRules::BrowserCheck},
        {"a path that only begins like it", "", "http://127.0.0.1:8080/splashui/challenger", PageRules::ClassicLayout},
        {"the check path in the query", "", "http://127.0.0.1:8080/itm?x=/splashui/challenge",
         PageRules::ClassicLayout},
        {"check words outside the title", "<p>Pardon Our Interruption</p>", kItemAddress, PageRules::ClassicLayout},
        {"old layout", "<h1 class=\"itemTitle\">Lamp</h1>", kItemAddress, PageRules::ClassicLayout},
        {"old layout in other letter case wins over today's markers",
         "<H1 CLASS=\"ITEMTITLE\">Lamp</H1><meta property=\"og:title\" content=\"x\">", kItemAddress,
         PageRules::ClassicLayout},
        {"today's layout by its title class", todays, kItemAddress, PageRules::TodaysLayout},
        {"today's layout by og:title", "<meta content=\"Lamp\" property=\"og:title\">", kItemAddress,
         PageRules::TodaysLayout},
        {"today's class on another element", "<span class=\"a x-item-title__mainTitle\">x</span>", kItemAddress,
         PageRules::TodaysLayout},
        {"today's class only inside a comment", "<!-- <h1 class=\"x-item-title__mainTitle\"> -->", kItemAddress,
         PageRules::ClassicLayout},
        {"neither layout", "<html><body>Nothing</body></html>", kItemAddress, PageRules::ClassicLayout},
        {"an empty page", "", "", PageRules::ClassicLayout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cull::RulesForPage(c.page, c.address), c.expected);
    }
}

TEST(CaptureRules, EachLayoutIsCutByItsOwnRules)
{
    // A page shaped the way the classic rules read it.
    const std::string classic = "<h1 class=\"itemTitle\">Brass lamp</h1><b>Green shade</b>....<td align=1>"
                                "<a>Email to a friend</a><img title=\"\" src=\"http://a.test/p.jpg\" >";
    // The classic rules give title and subtitle in capitals.
    const cull::CapturedItem old = cull::CullItemPage(classic, cull::PageRules::ClassicLayout, kFallback);
    EXPECT_EQ(old.title, "BRASS LAMP");
    EXPECT_EQ(old.subtitle, "GREEN SHADE");
    EXPECT_EQ(old.picture, "http://a.test/p.jpg");

    const std::string todays = Head("<meta property=\"og:image\" content=\"https://i.test/p.jpg\">") + kMainTitle;
    const cull::CapturedItem today = cull::CullItemPage(todays, cull::PageRules::TodaysLayout, kFallback);
    EXPECT_EQ(today.title, "Brass Oil Lamp");
    EXPECT_EQ(today.picture, "https://i.test/p.jpg");

    // A page of neither layout comes out as the old rules give it.
    const cull::CapturedItem neither =
        cull::CullItemPage("<html><body>Nothing here</body></html>", cull::PageRules::ClassicLayout, kFallback);
    // Both texts come out empty, and the picture is the fallback.
    EXPECT_EQ(neither.title, "");
    EXPECT_EQ(neither.subtitle, "");
    EXPECT_EQ(neither.picture, kFallback);
}

}  // namespace

// ---------------------------------------------------------------------------
// NULs in the page, and loads that brought no page

TEST(CaptureRules, NulsAreDroppedFromTextsAndShownAsReplacementInAddresses)
{
    using namespace std::string_literals;
    // The s suffix makes a std::string literal, which keeps the embedded NUL bytes; a plain
    // literal converted to std::string would end at the first one.
    const std::string todays = "<meta property=\"og:image\" content=\"http://a.test/p\0q.jpg\">"
                               "<h1 class=\"x-item-title__mainTitle\">NUL\0TITLE\0END</h1>"
                               "<div class=\"x-item-title__subTitle\">sub\0title</div>"s;
    const cull::CapturedItem today = cull::CullItemPage(todays, cull::PageRules::TodaysLayout, kFallback);
    // In texts each NUL is removed, not replaced, so the words on either side join.
    EXPECT_EQ(today.title, "NULTITLEEND");
    EXPECT_EQ(today.subtitle, "subtitle");
    // In an address a NUL becomes the replacement sequence instead of being dropped.
    EXPECT_EQ(today.picture, "http://a.test/p\xEF\xBF\xBDq.jpg");

    // The same holds under the classic rules, which also capitalise: "s\0b" becomes "SB".
    const std::string classic = "<h1 class=\"itemTitle\">NUL\0TITLE\0END</h1><b>s\0b</b>....<td align=1>"
                                "<a>Email to a friend</a><img title=\"\" src=\"http://a.test/x\0y.jpg\" >"s;
    const cull::CapturedItem old = cull::CullItemPage(classic, cull::PageRules::ClassicLayout, kFallback);
    EXPECT_EQ(old.title, "NULTITLEEND");
    EXPECT_EQ(old.subtitle, "SB");
    EXPECT_EQ(old.picture, "http://a.test/x\xEF\xBF\xBDy.jpg");
}

TEST(CaptureRules, TellsALoadThatBroughtNoPage)
{
    struct Case {
        const char* what;
        PaneLoad load;
        std::optional<std::string> reason;
    };
    // A failed load gives its own message, or "no answer came" when it has none. A load that did
    // not fail but ended on about:blank or on no address counts as turned away. Anything else is a
    // page, whatever its status.
    const Case cases[] = {
        {"a page", {1, "http://127.0.0.1:8080/itm", false, ""}, std::nullopt},
        {"an error status is a page too", {1, "http://127.0.0.1:8080/missing", false, ""}, std::nullopt},
        {"refused", {1, "http://127.0.0.1:9/itm", true, "Could not connect: Connection refused"},
         "Could not connect: Connection refused"},
        {"failed without a message", {1, "http://127.0.0.1:8080/itm", true, ""}, "no answer came"},
        {"ended on a blank page", {1, "about:blank", false, ""}, "the address was turned away"},
        {"ended nowhere", {1, "", false, ""}, "the address was turned away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cull::WhyNoPage(c.load), c.reason);
    }
}

TEST(CaptureStatus, SaysWhatTheCaptureIsDoing)
{
    // LoadFailedStatus puts a fixed sentence in front of the reason.
    EXPECT_EQ(cull::LoadFailedStatus("Could not connect"), "The item page could not be loaded: Could not connect");
    EXPECT_EQ(cull::TimeLimitReason(std::chrono::seconds(30)), "it did not load within 30 seconds");
    // Durations are shown in whole seconds, 1500 ms as 2 seconds and 900 ms as 1, with the
    // singular for one.
    EXPECT_EQ(cull::TimeLimitReason(std::chrono::milliseconds(1500)), "it did not load within 2 seconds");
    EXPECT_EQ(cull::TimeLimitReason(std::chrono::milliseconds(900)), "it did not load within 1 second");
    // The first number is an index from zero: index 1 of 5 shows as "Item 2 of 5".
    EXPECT_EQ(cull::ProgressStatus(1, 5, "256781234568"), "Item 2 of 5: 256781234568");
}
