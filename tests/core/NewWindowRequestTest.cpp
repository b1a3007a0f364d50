/*
 * Checks HandsToDesktopBrowser. A new-window address reaches the desktop browser only with a user
 * gesture and an http or https scheme, in any case, followed by more text. Other schemes, an empty
 * or bare "http:" address, a leading blank and a window opened without a click are all kept back.
 */
#include "browser/NewWindowRequest.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* address;
    bool userGesture;
    bool handed;
};

TEST(NewWindowRequest, OnlyWebAddressesAskedForByTheUserReachTheDesktop)
{
    const Case cases[] = {
        {"http://127.0.0.1:8080/ws/eBayISAPI.dll?ViewItem&item=110022", true, true},
        {"https://www.example.com/", true, true},
        {"HTTP://WWW.EXAMPLE.COM/", true, true},
        {"http://www.example.com/", false, false},  // a page opening a window by itself
        {"file:///home/seller/previewWin.htm", true, false},
        {"javascript:alert(1)", true, false},
        {"data:text/html,<b>x</b>", true, false},
        {"about:blank", true, false},
        {"mailto:seller@example.com", true, false},
        {"", true, false},
        {"http:", true, false},
        {"httpx://example.com/", true, false},
        {" http://example.com/", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandsToDesktopBrowser(c.address, c.userGesture), c.handed)
            << c.address << (c.userGesture ? " (clicked)" : " (not clicked)");
}

}  // namespace
