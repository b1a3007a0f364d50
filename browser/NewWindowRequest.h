#pragma once
// What becomes of a page's request for a new window (a link with a named
// target such as "t1" or "_blank", or a script opening a window): the panes
// never open windows of their own; the address may go to the desktop's browser.
#include <string_view>

// True when `address` may be handed to the desktop's browser: a web address
// (http or https), asked for by the user's click or key press. Anything else
// (a page opening windows by itself, file, data or script addresses) is dropped.
bool HandsToDesktopBrowser(std::string_view address, bool userGesture);
