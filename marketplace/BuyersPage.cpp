/*
 * Builds the buyers' view as HTML text. FramedDescription puts the description, unescaped, into a
 * full page carrying the same policy meta tag as the outer page; BuyersViewPage escapes that page
 * into the srcdoc of two sandboxed frames and lists left-out parts and findings, escaped, beside
 * them. JudgeNavigation tells the hosting view which loads to allow, block or pass to the user's
 * browser.
 */
#include "marketplace/BuyersPage.h"

#include "base/AsciiText.h"

#include <algorithm>

namespace market {

using namespace ascii;

namespace {

// The policy holds single quotes but no double quote, so it sits unescaped in the double-quoted
// attribute.
std::string PolicyMeta()
{
    return "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(kBuyersViewPolicy) + "\">";
}

// Each frame holds its document inline (srcdoc), so it has no address of its
// own to load and inherits the page's policy as well as carrying it.
std::string Frame(const char* cssClass, const std::string& document)
{
    // Escaping keeps the document's quotes and "<" from ending the attribute; the browser
    // unescapes it back. `cssClass` goes in raw and picks the wide or phone rule of kPageStyle.
    return "<iframe class=\"" + std::string(cssClass) + "\" sandbox=\"" + std::string(kBuyersViewSandbox) +
           "\" srcdoc=\"" + EscapeHtml(document) + "\"></iframe>";
}

std::string LeftOutList(const std::vector<std::string>& leftOut)
{
    if (leftOut.empty()) return {};
    std::string list = "<h2>Left out of the gallery</h2><ul class=\"left-out\">";
    for (const std::string& line : leftOut) list += "<li>" + EscapeHtml(line) + "</li>";
    return list + "</ul>";
}

// A block that left a part out is not the description the seller meant, so
// the check's all-clear says only what the rules found.
std::string FindingsList(const std::vector<Finding>& findings, bool partsLeftOut)
{
    if (findings.empty() && partsLeftOut)
        return "<p class=\"clean\">Nothing to report against the marketplace's rules.</p>";
    if (findings.empty())
        return "<p class=\"clean\">Nothing to report: the marketplace takes this description as it is.</p>";
    // Names a severity with an "s" unless the count is one: "1 error", "2 warnings", "0 notes".
    auto counted = [&](Severity severity) {
        const auto n = std::count_if(findings.begin(), findings.end(),
                                     [&](const Finding& finding) { return finding.severity == severity; });
        return std::to_string(n) + " " + SeverityName(severity) + (n == 1 ? "" : "s");
    };
    // All three counts always show, zeros included, errors first.
    std::string list = "<p class=\"summary\">" + counted(Severity::Error) + ", " + counted(Severity::Warning) +
                       ", " + counted(Severity::Note) + "</p><ol>";
    // The class from SeverityName picks the li.error, li.warning or li.note colour rule in
    // kPageStyle.
    for (const Finding& finding : findings) {
        const std::string severity = SeverityName(finding.severity);
        list += "<li class=\"" + severity + "\"><span class=\"where\">line " + std::to_string(finding.line) +
                ", column " + std::to_string(finding.column) + "</span> <b>" + severity + "</b>: " +
                EscapeHtml(finding.message) + "</li>";
    }
    return list + "</ol>";
}

// The phone frame's 360px matches kPhoneWidth, which the heading shows, so the two change
// together.
constexpr const char* kPageStyle =
    "body{margin:8px;font-family:sans-serif;font-size:13px;background-color:#e8e8e8}"
    "h2{font-size:13px;margin:4px 0}"
    "iframe{border:1px solid #808080;background-color:#ffffff;display:block}"
    "iframe.wide{width:100%;height:44vh;box-sizing:border-box}"
    "iframe.phone{width:360px;height:46vh;flex:none}"
    ".below{display:flex;gap:12px;margin-top:8px;align-items:flex-start}"
    ".findings{flex:1;min-width:0;max-height:46vh;overflow:auto}"
    ".findings ol{margin:0;padding-left:20px}"
    ".findings li{margin:0 0 4px 0;overflow-wrap:break-word}"
    ".where{color:#555555}"
    "li.error b{color:#b00000}li.warning b{color:#a05000}li.note b{color:#005090}"
    ".clean{color:#006000}.summary{margin:0 0 6px 0}"
    ".left-out{margin:0 0 8px 0;padding-left:20px;color:#804000}"
    ".nothing-built{font-size:15px;margin:24px}";

}  // namespace

// Both quote signs are escaped, so the text also fits a single-quoted attribute: a"b<c becomes
// a&quot;b&lt;c. The reserve only guesses at growth.
std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string FramedDescription(std::string_view description)
{
    // The description goes in unescaped, after the policy meta in the head, because it is the
    // markup to show.
    std::string document = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + PolicyMeta() +
                           "<meta name=\"viewport\" content=\"width=device-width\"></head><body>";
    document.append(description);
    document += "</body></html>";
    return document;
}

std::string BuyersViewPage(std::string_view description, const std::vector<Finding>& findings,
                           const std::vector<std::string>& leftOut)
{
    const std::string framed = FramedDescription(description);
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + PolicyMeta() +
                       "<title>Buyers' View</title><style>" + kPageStyle + "</style></head><body>";
    page += "<h2>As wide as this window</h2>" + Frame("wide", framed);
    page += "<div class=\"below\"><div><h2>On a phone (" + std::to_string(kPhoneWidth) + " px)</h2>" +
            Frame("phone", framed) + "</div>";
    page += "<div class=\"findings\">" + LeftOutList(leftOut) + "<h2>What the marketplace says</h2>" +
            FindingsList(findings, !leftOut.empty()) + "</div></div>";
    page += "</body></html>";
    return page;
}

std::string NothingBuiltPage()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + PolicyMeta() + "<title>Buyers' View</title><style>" +
           kPageStyle + "</style></head><body><p class=\"nothing-built\">" + std::string(kNothingBuilt) +
           "</p></body></html>";
}

Navigation JudgeNavigation(std::string_view url, bool userClicked)
{
    // The page is loaded from text (its address is about:blank) and its frames
    // hold inline documents (about:srcdoc).
    if (url == "about:blank" || url == "about:srcdoc") return Navigation::Allow;
    const std::string scheme = AsciiLower(url.substr(0, url.find(':') + 1));
    const bool web = (scheme == "https:" || scheme == "http:") && url.substr(scheme.size()).starts_with("//");
    // Only a click on an http or https address reaches the browser; a web load the page starts by
    // itself is blocked too.
    return web && userClicked ? Navigation::OpenInBrowser : Navigation::Block;
}

}  // namespace market
