/*
 * Picks how a saved page is read, reads it, and turns an ended pane load into a failure reason. A
 * page counts as the browser check by its address path or its title. Even then, a page holding
 * either layout's item title is never treated as the check.
 */
#include "capture/CaptureRules.h"

#include "base/AsciiText.h"
#include "capture/CullText.h"

namespace cull {
namespace {

// What the marketplace's browser check shows: its page title (in any letter
// case, trailing dots and blanks aside), or its address. The second title
// names the site after its words.
constexpr std::string_view kCheckTitle = "pardon our interruption";
constexpr std::string_view kCheckTitleBeforeSite = "checking your browser before you access";
constexpr std::string_view kCheckPath = "/splashui/challenge";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The path of an address: what lies between the host and the query or fragment.
std::string_view PathOf(std::string_view address)
{
    if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos) {
        address.remove_prefix(scheme + 3);
        const std::size_t pathStart = address.find_first_of("/?#");
        address.remove_prefix(pathStart == std::string_view::npos ? address.size() : pathStart);
    }
    return address.substr(0, address.find_first_of("?#"));
}

bool IsUnderCheckPath(std::string_view address)
{
    const std::string_view path = PathOf(address);
    // The prefix must end the path or be followed by '/', so "/splashui/challenge/a" matches but
    // "/splashui/challengeX" does not.
    return path.starts_with(kCheckPath) && (path.size() == kCheckPath.size() || path[kCheckPath.size()] == '/');
}

// The title in lower case without the dots, ellipses and blanks it ends in.
std::string TitleWithoutTrailingDots(std::string title)
{
    for (;;) {
        // Strips one trailing dot, blank or ellipsis per pass until none is left, so "Pardon Our
        // Interruption..." becomes "pardon our interruption".
        if (!title.empty() && (title.back() == '.' || ascii::IsHtmlBlank(title.back()))) title.pop_back();
        else if (title.ends_with(kEllipsis)) title.resize(title.size() - kEllipsis.size());
        else return ascii::AsciiLower(title);
    }
}

bool IsCheckTitle(std::string_view pageText)
{
    const std::string title = TitleWithoutTrailingDots(DocumentTitle(pageText));
    if (title == kCheckTitle) return true;
    // After the prefix, the title must end or go on with a blank before the site's name, so a word
    // merely starting with the prefix's last letters is no match.
    return title.starts_with(kCheckTitleBeforeSite) &&
           (title.size() == kCheckTitleBeforeSite.size() || title[kCheckTitleBeforeSite.size()] == ' ');
}

bool IsBrowserCheck(std::string_view pageText, std::string_view address)
{
    if (!IsUnderCheckPath(address) && !IsCheckTitle(pageText)) return false;
    return !HoldsTitleMarker(pageText) && !HasTodaysLayout(pageText);
}

std::string WithoutNuls(std::string text)
{
    std::erase(text, '\0');
    return text;
}

std::string NulsReplaced(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Each NUL grows the output by two bytes, since the replacement character takes three, so
        // "ab\0" becomes five bytes.
        if (c == '\0') out += kReplacementCharacter;
        else out += c;
    }
    return out;
}

}  // namespace

PageRules RulesForPage(std::string_view pageText, std::string_view address)
{
    // The check is tested first, and the classic marker before today's layout, so a page holding
    // both is read by the classic rules.
    if (IsBrowserCheck(pageText, address)) return PageRules::BrowserCheck;
    if (HoldsTitleMarker(pageText)) return PageRules::ClassicLayout;
    if (HasTodaysLayout(pageText)) return PageRules::TodaysLayout;
    return PageRules::ClassicLayout;
}

CapturedItem CullItemPage(std::string_view pageText, PageRules rules, std::string_view fallbackPicture)
{
    CapturedItem item;
    if (rules == PageRules::TodaysLayout) {
        item = CullTodaysPage(pageText, fallbackPicture);
    } else {
        CulledTitle culled = CullTitleAndSubtitle(pageText);
        item = {std::move(culled.title), std::move(culled.subtitle), ExtractPicURL(pageText, fallbackPicture)};
    }
    return {WithoutNuls(std::move(item.title)), WithoutNuls(std::move(item.subtitle)), NulsReplaced(item.picture)};
}

std::optional<std::string> WhyNoPage(const PaneLoad& load)
{
    // A failed load with an empty error text still yields a reason, so the caller always has
    // something to show.
    if (load.failed) return load.error.empty() ? std::string("no answer came") : load.error;
    if (load.address.empty() || load.address == "about:blank") return std::string("the address was turned away");
    return std::nullopt;
}

}  // namespace cull
