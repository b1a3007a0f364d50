#pragma once
// The capture window: loads the featured item's page and cuts title, subtitle
// and picture address out of it into the main window's fields, or shows the
// seller's list of active auctions.
#include <wx/dialog.h>

#include <string>

class wxTextCtrl;
class TCppWebBrowser;
class TfrmGalmer;

class TfrmCullWin : public wxDialog {
public:
    explicit TfrmCullWin(TfrmGalmer& main);

    // The capture: shown modally; returns when the window closes.
    // Throws "Cannot make a visible window modal" while the list is on screen.
    int RunModal();
    // The list: shown without blocking; only raised when already on screen.
    void ShowModeless();

    void FormShow();
    void broCullDownloadComplete();
    void CullPage();

    TCppWebBrowser* broCull = nullptr;
    wxTextCtrl* mWork = nullptr;
    std::string cullFile;
    bool skipCull = false;

private:
    TfrmGalmer& main_;
};
