/*
 * Tests PlanParse, which reads HTML against a ParseBudget. It returns a ParsePlan: where to stop,
 * the text to hand on, why it stopped, and which attributes it blanked. Long but ordinary markup
 * must pass whole. Markup that grows the parser's tree beyond what the tags suggest must be cut at
 * a tag with the matching reason. Two tests lower mostAttributes or mostWork so those cuts show on
 * small inputs.
 */
#include "marketplace/ParseBudget.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using market::ParseBudget;
using market::ParsePlan;
using market::PlanParse;

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ParseBudgetTest, OrdinaryMarkupIsParsedWhole)
{
    // Implied and stray end tags keep nesting shallow, so each input stays inside the default
    // budget with stop at its full size.
    for (const std::string& html :
         {std::string(), std::string("plain text without tags"),
          Repeated("<div><p>x<p>y<li>z<br><img src=a.jpg><font size=2>t</font></div>\n", 20000),
          "<table>" + Repeated("<tr><td>x<td>y", 50000) + "</table>",
          "<table>" + Repeated("<tr><td><font size=2>x</td></tr>", 2500) + "</table>",
          Repeated("<p><font face=Arial>unclosed", 2500), Repeated("<ul><li>a<li><b>b</b><li>c</ul>", 10000),
          Repeated("</div>", 100000), Repeated("<b>x</b><i>y</i>", 50000), Repeated("<a href=#x>unclosed", 100000)}) {
        const ParsePlan plan = PlanParse(html);
        EXPECT_EQ(plan.reason, ParsePlan::Stop::None) << html.substr(0, 60);
        EXPECT_EQ(plan.stop, html.size());
        EXPECT_EQ(plan.text, html);
    }
}

TEST(ParseBudgetTest, TheModelIsNotFooled)
{
    struct Case {
        const char* what;
        std::string html;
        ParsePlan::Stop reason;
    };
    // Each case targets how a parser builds its tree rather than how the tags look, so depth and
    // element counts must follow the parser.
    const Case cases[] = {
        {"unclosed elements", Repeated("<span>", 1000), ParsePlan::Stop::TooDeep},
        // The parser ignores </span> where a special element stands above the span.
        {"end tags the parser ignores", Repeated("<span><div></span>", 1000), ParsePlan::Stop::TooDeep},
        {"a comment opened inside an attribute value", "<a title=\"<!--\">" + Repeated("<span>", 1000) + "-->",
         ParsePlan::Stop::TooDeep},
        {"a comment ended early", "<!-->" + Repeated("<span>", 1000) + "-->", ParsePlan::Stop::TooDeep},
        {"names alike only in their first letters",
         Repeated("<" + std::string(80, 'x') + "a></" + std::string(80, 'x') + "b>", 1000), ParsePlan::Stop::TooDeep},
        // Formatting closed with its block is copied again into every paragraph after it.
        {"formatting copied into every paragraph",
         "<div>" + [] {
             std::string open;
             for (int i = 0; i < 300; ++i) open += "<b id=" + std::to_string(i) + ">";
             return open;
         }() + "</div>" + Repeated("<p>x</p>", 5000),
         ParsePlan::Stop::TooManyElements},
        {"elements without end", Repeated("<br>", 600000), ParsePlan::Stop::TooManyElements},
    };
    for (const Case& c : cases) {
        const ParsePlan plan = PlanParse(c.html);
        EXPECT_EQ(plan.reason, c.reason) << c.what;
        EXPECT_LT(plan.stop, c.html.size()) << c.what;
        EXPECT_EQ(c.html.compare(plan.stop, 1, "<"), 0) << c.what;  // the cut is at a tag
        // The plan's text is exactly the prefix before the cut.
        EXPECT_EQ(plan.text, c.html.substr(0, plan.stop)) << c.what;
    }
}

TEST(ParseBudgetTest, AttributesPastTheLimitAreBlankedKeepingLinesAndColumns)
{
    ParseBudget budget;
    budget.mostAttributes = 3;
    const std::string html = "<p a=1 b='2' c=\"3\" d=\"\xC3\xA9\n\" e>x</p><i f g h i>y</i>";
    const ParsePlan plan = PlanParse(html, budget);
    EXPECT_EQ(plan.reason, ParsePlan::Stop::None);
    // The limit is 3 attributes per tag, so <p> loses d and e and <i> loses only i. The blanks
    // keep the newline inside d, so later lines and columns stay put.
    EXPECT_EQ(plan.text, "<p a=1 b='2' c=\"3\"     \n   >x</p><i f g h  >y</i>");
    ASSERT_EQ(plan.blankedAttributes.size(), 2u);
    // Each entry is the offset in the original where blanking began in a tag.
    EXPECT_EQ(html.compare(plan.blankedAttributes[0], 2, "d="), 0);
    EXPECT_EQ(html.compare(plan.blankedAttributes[1], 1, "i"), 0);
}

TEST(ParseBudgetTest, RepeatedAttributesAreBlankedAsBrowsersIgnoreThem)
{
    const std::string html = "<img alt ALT=\"x\" alt\nonerror=go() src=a.jpg>";
    const ParsePlan plan = PlanParse(html);
    // A name already seen in the tag, in any case, is blanked: " ALT=\"x\" alt" is 12 characters.
    EXPECT_EQ(plan.text, "<img alt" + std::string(12, ' ') + "\nonerror=go() src=a.jpg>");
    EXPECT_TRUE(plan.blankedAttributes.empty());  // nothing lost: browsers ignore them too
}

TEST(ParseBudgetTest, ALongNameIsReadWholeForItsAttributes)
{
    // Only attributes of the tag are compared, never the end of its name.
    const std::string html = "<" + std::string(70, 'x') + "onclick onclick=go()>";
    EXPECT_EQ(PlanParse(html).text, html);
    // A run of "<" without blanks is one name, read once however many "<" it holds.
    std::string run;
    for (int i = 0; i < 200000; ++i) run += "<a";
    const ParsePlan plan = PlanParse(run + ">");
    EXPECT_EQ(plan.reason, ParsePlan::Stop::TooDeep);
}

TEST(ParseBudgetTest, TheWorkLimitCutsWhereTheEstimatePassesIt)
{
    ParseBudget budget;
    // 400 nested spans cross the lowered work estimate, so the cut falls strictly inside the text.
    budget.mostWork = 10000;
    const std::string html = Repeated("<span>", 400);
    const ParsePlan plan = PlanParse(html, budget);
    EXPECT_EQ(plan.reason, ParsePlan::Stop::TooMuchWork);
    EXPECT_GT(plan.stop, 0u);
    EXPECT_LT(plan.stop, html.size());
}

}  // namespace
