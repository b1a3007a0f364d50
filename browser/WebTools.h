#pragma once
// The program-wide helper for browser panes and script text. It keeps no state.
#include <string>
#include <string_view>

class TCppWebBrowser;

class TWebTools {
public:
    // Starts loading `address` (a web address or an absolute local path) into
    // the pane; the answer names the navigation (TCppWebBrowser::Navigate).
    unsigned NavigateTo(TCppWebBrowser* pane, std::string address) const;
    // Writes the pane's current HTML document to `fileName`; failures report nothing.
    void SaveDocumentToFile(TCppWebBrowser* pane, std::string fileName) const;
    // Every occurrence of `token` in `text`, in any letter case, replaced by `value`.
    std::string ReplaceAll(std::string_view text, std::string_view token, std::string_view value) const;
};

extern const TWebTools WebTools;
