#include "capture/CaptureRules.h"

#include "base/AsciiText.h"
#include "capture/CullText.h"

namespace cull {
namespace {

// What the marketplace's browser check shows: its page title (in any letter
// case), or its address.
constexpr std::string_view kCheckTitles[] = {"pardon our interruption", "checking your browser before you access"};
constexpr std::string_view kCheckPath = "/splashui/challenge";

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
    return path.starts_with(kCheckPath) && (path.size() == kCheckPath.size() || path[kCheckPath.size()] == '/');
}

bool IsBrowserCheck(std::string_view pageText, std::string_view address)
{
    if (IsUnderCheckPath(address)) return true;
    const std::string title = ascii::AsciiLower(DocumentTitle(pageText));
    for (const std::string_view checkTitle : kCheckTitles)
        if (title.find(checkTitle) != std::string::npos) return true;
    return false;
}

}  // namespace

PageRules RulesForPage(std::string_view pageText, std::string_view address)
{
    if (IsBrowserCheck(pageText, address)) return PageRules::BrowserCheck;
    if (HoldsTitleMarker(pageText)) return PageRules::ClassicLayout;
    if (HasTodaysLayout(pageText)) return PageRules::TodaysLayout;
    return PageRules::ClassicLayout;
}

CapturedItem CullItemPage(std::string_view pageText, PageRules rules, std::string_view fallbackPicture)
{
    if (rules == PageRules::TodaysLayout) return CullTodaysPage(pageText, fallbackPicture);
    CulledTitle culled = CullTitleAndSubtitle(pageText);
    return {std::move(culled.title), std::move(culled.subtitle), ExtractPicURL(pageText, fallbackPicture)};
}

}  // namespace cull
