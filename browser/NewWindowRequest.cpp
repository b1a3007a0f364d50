/*
 * Hands a page's new-window request to the desktop's browser only when the user asked and the
 * address is http or https.
 */
#include "browser/NewWindowRequest.h"

#include "base/AsciiText.h"

namespace {

bool IsWebAddress(std::string_view address)
{
    return ascii::StartsWithNoCase(address, "http://") || ascii::StartsWithNoCase(address, "https://");
}

}  // namespace

bool HandsToDesktopBrowser(std::string_view address, bool userGesture)
{
    return userGesture && IsWebAddress(address);
}
