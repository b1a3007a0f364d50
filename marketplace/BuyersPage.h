#pragma once
// The page of the buyers' view: a description shown the way the marketplace
// shows it, in a sandboxed frame that runs no script or form and loads nothing
// over http, once as wide as the window and once as wide as a phone, with the
// check's findings beside it.
#include "marketplace/DescriptionCheck.h"

#include <string>
#include <string_view>
#include <vector>

namespace market {

// What the page and both frames may load: pictures, style sheets and fonts
// over https (and inline pictures), nothing over http, no script from anywhere.
// Frames may go to https addresses only so that a link clicked inside one
// reaches the view, which hands it to the user's browser (JudgeNavigation).
inline constexpr std::string_view kBuyersViewPolicy =
    "default-src 'none'; img-src https: data:; style-src 'unsafe-inline' https:; font-src https:; frame-src https:";

// The sandbox of the frames: no script, form, plug-in or navigation of the
// page around them; a link that asks for a new window may still open one.
inline constexpr std::string_view kBuyersViewSandbox = "allow-popups allow-popups-to-escape-sandbox";

// The width of the phone frame, in CSS pixels.
inline constexpr int kPhoneWidth = 360;

// `text` safe as HTML text and as a double-quoted attribute value.
std::string EscapeHtml(std::string_view text);

// The document a frame holds: `description` as the body of a UTF-8 page that
// carries the same policy as the page around it.
std::string FramedDescription(std::string_view description);

// The whole page: the description framed at the window's width and at phone
// width, and `findings` listed (escaped) beside the phone frame, after what
// the program left out of the description and why (`leftOut`, plain words).
std::string BuyersViewPage(std::string_view description, const std::vector<Finding>& findings,
                           const std::vector<std::string>& leftOut = {});

// The page shown while nothing has been built yet.
inline constexpr std::string_view kNothingBuilt = "Nothing built yet: press Process or Marketplace";
std::string NothingBuiltPage();

// What the buyers' view does with a navigation its page or a frame asks for.
enum class Navigation {
    Allow,          // the view's own page or a frame's inline document
    Block,          // anything else: the description cannot take the view elsewhere
    OpenInBrowser,  // a web link the user clicked: the user's browser shows it
};

// `userClicked` is set when the navigation comes from a click on a link.
Navigation JudgeNavigation(std::string_view url, bool userClicked);

}  // namespace market
