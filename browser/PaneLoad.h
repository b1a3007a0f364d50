#pragma once
// How one top-level load of a browser pane ended, as the pane's
// download-complete notification reports it.
#include <string>

struct PaneLoad {
    unsigned request = 0;  // the navigation it belongs to (TCppWebBrowser::Navigate's answer)
    std::string address;   // where the pane stood when it ended
    bool failed = false;   // no page came: the engine reported an error (or the pane gave up)
    std::string error;     // the engine's message for a failed load
};
