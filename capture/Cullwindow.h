#pragma once
// The capture window: loads the featured item's page and cuts title, subtitle
// and picture address out of it into the main window's fields, or shows the
// seller's list of active auctions.
#include <wx/dialog.h>

#include <string>

class wxTextCtrl;
class TCppWebBrowser;
class CaptureHost;

class TfrmCullWin : public wxDialog {
public:
    TfrmCullWin(wxWindow* parent, CaptureHost& host);

    // The capture: shown modally; returns when the window closes.
    // Throws "Cannot make a visible window modal" while the list is on screen.
    int RunModal();
    // The list: shown without blocking; only raised when already on screen.
    void ShowModeless();
    // Hiding the window, however it happens, ends a capture.
    bool Show(bool show = true) override;

    void FormShow();
    void broCullDownloadComplete();
    void CullPage();

    TCppWebBrowser* broCull = nullptr;
    wxTextCtrl* mWork = nullptr;
    std::string cullFile;
    bool skipCull = false;

    // The caption while the marketplace's browser check is on screen.
    static const char* const kBrowserCheckCaption;

private:
    std::string PaneAddress() const;

    CaptureHost& host_;
    // Only between the start of a capture and its end (the window hidden,
    // by the capture or by the seller) may a page write the fields: later
    // loads of the hidden pane, such as a page that refreshes itself, must
    // not overwrite what the seller typed since.
    bool captureUnderWay_ = false;
};
