/*
 * Checks the page that shows a listing description as buyers see it. It covers the HTML escaping
 * the page relies on, and the two sandboxed frames that carry the description in srcdoc
 * attributes. It also covers the Content-Security-Policy meta tag placed first in the page and in
 * each frame, the list of findings with its summary line, and the rule that decides whether a load
 * inside a frame stays, opens in the browser or is blocked. FrameDocuments reads each srcdoc value
 * back and undoes the escaping, so a frame's document can be compared with FramedDescription
 * directly.
 */
#include "marketplace/BuyersPage.h"
#include "tests/TextCount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using market::Finding;
using market::Navigation;
using market::Severity;

// The srcdoc attribute values of the page, decoded as the HTML parser decodes them.
std::vector<std::string> FrameDocuments(const std::string& page)
{
    std::vector<std::string> documents;
    const std::string opener = "srcdoc=\"";
    // Each search resumes one byte past the last match. A value ends at the next double quote,
    // which works because EscapeHtml writes every quote inside it as &quot;.
    for (auto pos = page.find(opener); pos != std::string::npos; pos = page.find(opener, pos + 1)) {
        const auto start = pos + opener.size();
        const auto end = page.find('"', start);
        std::string value = page.substr(start, end - start);
        std::string decoded;
        for (std::size_t i = 0; i < value.size();) {
            bool replaced = false;
            // Only the five references EscapeHtml produces are undone, and any other ampersand is
            // copied. Scanning resumes after a matched reference, so the value "&amp;lt;" gives
            // "&lt;" and not "<": exactly one round of decoding.
            for (const auto& [entity, c] : std::vector<std::pair<std::string, char>>{
                     {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}}) {
                if (value.compare(i, entity.size(), entity) == 0) {
                    decoded += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced) decoded += value[i++];
        }
        documents.push_back(decoded);
    }
    return documents;
}

TEST(BuyersPage, EscapeHtmlCoversTextAndQuotedAttributes)
{
    // All five characters become references, the single quote as &#39;, so the result also fits
    // inside a single-quoted attribute.
    EXPECT_EQ(market::EscapeHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
    EXPECT_EQ(market::EscapeHtml(""), "");
    // Bytes above ASCII, such as UTF-8 sequences, pass through unchanged.
    EXPECT_EQ(market::EscapeHtml("plain \xC3\xA9 text"), "plain \xC3\xA9 text");
    // Text that already holds a reference is escaped again, so callers must escape raw text
    // exactly once.
    EXPECT_EQ(market::EscapeHtml("&amp;"), "&amp;amp;");
}

TEST(BuyersPage, BothFramesHoldTheDescriptionUnchangedUnderThePolicy)
{
    // A description that tries to close the attribute and the frame early.
    const std::string description = "<p title=\"x\">Lamp &amp; shade</p>\"></iframe><script>alert(1)</script>";
    const std::string page = market::BuyersViewPage(description, {});
    const auto documents = FrameDocuments(page);
    // ASSERT stops the test here, so the loop below covers exactly two frames.
    ASSERT_EQ(documents.size(), 2u);
    for (const std::string& document : documents) {
        EXPECT_EQ(document, market::FramedDescription(description));
        // The description sits in the body verbatim, its own "&amp;" included, because the srcdoc
        // escaping is the only layer and FrameDocuments has removed it.
        EXPECT_NE(document.find("<body>" + description + "</body>"), std::string::npos);
    }
    // Outside the frames nothing of the description is markup.
    EXPECT_EQ(CountOf(page, "<script"), 0u);
    // Two opening and two closing frame tags: the "</iframe>" in the description added none.
    EXPECT_EQ(CountOf(page, "<iframe "), 2u);
    EXPECT_EQ(CountOf(page, "</iframe>"), 2u);
}

TEST(BuyersPage, ThePolicyComesFirstInThePageAndInEachFrame)
{
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(market::kBuyersViewPolicy) + "\">";
    const std::string page = market::BuyersViewPage("<img src=\"http://x/a.gif\">", {});
    // A match at position 0 means the page begins with the charset and then the policy, ahead of
    // all other content.
    EXPECT_EQ(page.find("<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + meta), 0u);
    // Each frame document starts with its own copy of the same prefix.
    for (const std::string& document : FrameDocuments(page))
        EXPECT_EQ(document.find("<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + meta), 0u);

    const std::string policy(market::kBuyersViewPolicy);
    // The policy starts from 'none' and names no plain-http source.
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(policy.find("http:"), std::string::npos);
    EXPECT_EQ(policy.find("script-src"), std::string::npos);  // scripts fall back to 'none'
}

TEST(BuyersPage, FramesAreSandboxedWithoutScriptsFormsOrTopNavigation)
{
    const std::string page = market::BuyersViewPage("x", {});
    const std::string sandbox = "sandbox=\"" + std::string(market::kBuyersViewSandbox) + "\"";
    EXPECT_EQ(CountOf(page, sandbox), 2u);
    // The search covers the whole page, not just the sandbox attributes, so none of these tokens
    // may appear anywhere.
    for (const char* allowed : {"allow-scripts", "allow-forms", "allow-same-origin", "allow-top-navigation",
                                "allow-modals"})
        EXPECT_EQ(page.find(allowed), std::string::npos) << allowed;
    // The page's stylesheet gives one frame a width of 360 pixels and the other the full width.
    EXPECT_NE(page.find("iframe.phone{width:360px"), std::string::npos);
    EXPECT_NE(page.find("iframe.wide{width:100%"), std::string::npos);
}

TEST(BuyersPage, FindingsAreListedEscapedInTheirOrder)
{
    const std::vector<Finding> findings = {
        {3, 7, Severity::Error, "a <script> element & \"more\""},
        {10, 1, Severity::Warning, "picture over http"},
        {12, 44, Severity::Note, "position: fixed"},
    };
    const std::string page = market::BuyersViewPage("d", findings);
    // Each finding is a list item classed by its severity, with its line and column, the severity
    // word in bold and the message escaped.
    const auto first = page.find("<li class=\"error\"><span class=\"where\">line 3, column 7</span> <b>error</b>: "
                                 "a &lt;script&gt; element &amp; &quot;more&quot;</li>");
    const auto second = page.find("<li class=\"warning\"><span class=\"where\">line 10, column 1</span> "
                                  "<b>warning</b>: picture over http</li>");
    const auto third = page.find("<li class=\"note\"><span class=\"where\">line 12, column 44</span> "
                                 "<b>note</b>: position: fixed</li>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(page.find("Nothing to report"), std::string::npos);
    // The summary counts each severity and uses the plural for every count other than one: "1
    // error" here, "2 errors" and "0 warnings" below.
    EXPECT_NE(page.find("<p class=\"summary\">1 error, 1 warning, 1 note</p>"), std::string::npos);
    const std::vector<Finding> twoErrors = {{1, 1, Severity::Error, "a"}, {2, 1, Severity::Error, "b"}};
    EXPECT_NE(market::BuyersViewPage("d", twoErrors).find(">2 errors, 0 warnings, 0 notes<"), std::string::npos);

    // An empty list gives the "Nothing to report" text instead.
    EXPECT_NE(market::BuyersViewPage("d", {}).find("Nothing to report"), std::string::npos);
}

TEST(BuyersPage, OnlyItsOwnDocumentsStayAndClickedWebLinksGoToTheBrowser)
{
    struct Case {
        const char* url;
        bool clicked;
        Navigation expected;
    };
    // Only about:blank and about:srcdoc stay, compared whole, so "about:blankx" is blocked. Web
    // addresses open in the browser only when clicked, whatever the letter case of the scheme.
    // Unclicked loads, an empty address and every other scheme are blocked, clicked or not.
    const Case cases[] = {
        {"about:blank", false, Navigation::Allow},
        {"about:srcdoc", false, Navigation::Allow},
        {"https://www.ebay.com/itm/1", true, Navigation::OpenInBrowser},
        {"HTTP://www.ebay.com/itm/1", true, Navigation::OpenInBrowser},
        {"https://www.ebay.com/itm/1", false, Navigation::Block},  // a refresh or a script, not a click
        {"http://127.0.0.1:8080/refreshed", false, Navigation::Block},
        {"javascript:alert(1)", true, Navigation::Block},
        {"file:///etc/passwd", true, Navigation::Block},
        {"data:text/html,<p>x</p>", true, Navigation::Block},
        {"mailto:a@b.c", true, Navigation::Block},
        {"about:blankx", false, Navigation::Block},
        {"", true, Navigation::Block},
    };
    // The message names the address and whether it was clicked.
    for (const Case& c : cases)
        EXPECT_EQ(market::JudgeNavigation(c.url, c.clicked), c.expected) << c.url << (c.clicked ? " clicked" : "");
}

}  // namespace
