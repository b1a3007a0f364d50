#pragma once
// The capture window: loads the featured item's page and cuts title, subtitle
// and picture address out of it into the main window's fields, or shows the
// seller's list of active auctions. One status line above the pane carries
// every message of the window.
#include "capture/ItemRun.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class wxStaticText;
class wxTextCtrl;
class TCppWebBrowser;
class CaptureHost;

class TfrmCullWin : public wxDialog {
public:
    TfrmCullWin(wxWindow* parent, CaptureHost& host);

    // The capture: shown modally; returns when the window closes.
    // Throws "Cannot make a visible window modal" while the list is on screen.
    int RunModal();
    // A capture run: shown modally once, it captures each item's page in
    // turn by the same rules, writing no field of the main window. Escape or
    // closing the window ends the run; items not reached are NotReached.
    // Throws "Cannot make a visible window modal" while the list is on screen.
    std::vector<cull::ItemOutcome> CaptureItems(const std::vector<std::string>& numbers);
    // The list: shown without blocking; only raised when already on screen.
    void ShowModeless();
    // Hiding the window, however it happens, ends a capture and stops the page.
    bool Show(bool show = true) override;

    void FormShow();
    void broCullDownloadComplete();
    void CullPage();

    // The message on the status line.
    std::string StatusText() const;

    TCppWebBrowser* broCull = nullptr;
    wxTextCtrl* mWork = nullptr;
    wxStaticText* lblStatus = nullptr;
    std::string cullFile;
    bool skipCull = false;
    // How long a capture waits for its item page before it gives up.
    std::chrono::milliseconds captureTimeLimit = std::chrono::seconds(30);

private:
    void StartLoading(const std::string& address);
    void LoadItemPage();
    void ItemPageFailed(const std::string& reason);
    void ItemPageRead(const std::string& page, cull::PageRules rules);
    void StartRunItem();
    void EndRunItem(cull::ItemOutcome outcome);
    void TimeLimitReached();
    void SetStatus(const std::string& text);
    bool PaneShowsAPage() const;
    std::string PaneAddress() const;

    CaptureHost& host_;
    // Only between the start of a capture and its end (the window hidden,
    // by the capture or by the seller) may a page write the fields: later
    // loads of the hidden pane, such as a page that refreshes itself, must
    // not overwrite what the seller typed since.
    bool captureUnderWay_ = false;
    // Each capture waits for its own navigation: the end of a load that was
    // superseded or given up (which the engine may report late) is not its page.
    std::string itemAddress_;
    unsigned blankRequest_ = 0;  // the blank page shown while the item page comes
    unsigned itemRequest_ = 0;   // the item page's navigation; 0 once nothing more is awaited
    wxTimer timeLimit_;
    // The outcomes of a capture run while one is under way, and the item whose turn it is.
    std::optional<std::vector<cull::ItemOutcome>> run_;
    std::size_t runItem_ = 0;
};
