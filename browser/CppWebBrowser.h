#pragma once
// The browser pane: a child control hosting the WebKit engine through wxWebView.
//
// Besides showing pages it keeps the HTML text of the last top-level document
// it finished loading, so that saving the document is a plain synchronous file
// write with no nested event loop. The download-complete notification is
// raised once per top-level navigation (finished, stopped or failed), after
// that text has been taken; a navigation that the engine leaves unended (no
// error page, its web process gone, a page that cannot be read) still gets
// it, with an empty document. The engine's view is created by the first
// navigation; until then the pane is blank.
//
// A document that declares no character set is read as UTF-8, the system's
// code page. A link asking for a new window (a named target, or a script
// opening one from a click) never opens one: a web address goes to the
// desktop's browser and the pane stays on its page.
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <functional>
#include <optional>
#include <string>

class TCppWebBrowser : public wxPanel {
public:
    TCppWebBrowser(wxWindow* parent, const wxString& name);
    ~TCppWebBrowser() override;

    // Handlers assigned by the owning window; an unassigned event is ignored.
    std::function<void()> OnDownloadComplete;
    std::function<void(const wxString& url)> OnDocumentComplete;

    // Starts loading `url` (already in the form the engine takes) and returns at once.
    void Navigate(const std::string& url);

    // Writes the current document's HTML text as UTF-8 to `fileName`.
    // False, and the file untouched, when there is no document or the write fails.
    bool SaveDocument(const std::string& fileName) const;

    // The engine's view; null until the first navigation.
    wxWebView* View() const { return view_; }
    // The HTML text that SaveDocument would write (empty when there is none).
    std::string DocumentText() const { return document_.value_or(std::string()); }

    // wxWebView adds its view here before starting the view's first load: the
    // only moment the engine can be set up before it reads a document.
    void AddChild(wxWindowBase* child) override;

private:
    struct Native;
    friend struct Native;

    void CreateView(const std::string& firstAddress);
    bool EngineBusy() const;
    void StopWaitingOnEngine();
    void LoadPending();
    void BusyLoadOverdue();
    void Owe();
    void WatchOwedLoad();
    void EngineProcessEnded();
    void EndWithoutDocument();
    void LoadStarted();
    void LoadFailed(bool errorPageFollows, const std::string& failingUri);
    void Load(const std::string& target);
    void Requested(const std::string& target);
    void LoadFinished();
    void DocumentTaken(unsigned generation, std::string text);
    void RaiseDownloadComplete();
    void OnLoaded(wxWebViewEvent& event);

    wxWebView* view_ = nullptr;
    static constexpr int kBusyWaitMs = 3000;
    bool firstLoad_ = false;              // the view's first load is under way
    bool failedLoad_ = false;             // a load failed and the engine will show its error page
    bool errorPageLoading_ = false;       // ... which is now on its way
    std::optional<std::string> pending_;  // a navigation waiting for the engine to be free
    std::string requested_;               // the last address asked for ...
    std::string requestedUri_;            // ... as the engine spells it
    unsigned requests_ = 0;               // counts the addresses asked for
    unsigned reaskedFor_ = 0;             // the request last asked for again
    wxTimer settleTimer_;                 // gives up waiting for a load that never ends
    unsigned generation_ = 0;             // counts top-level loads, to drop stale results
    bool owed_ = false;                   // a navigation still waits for its download-complete
    bool reading_ = false;                // the finished page's text is being taken
    std::string failedUri_;               // the address of the last load that failed
    std::string lateErrorPageFor_;        // an error page given up on, which may still come
    static constexpr int kWatchMs = 1000;
    static constexpr int kQuietMs = 10000;
    wxTimer watchdog_;                    // ends an owed navigation the engine went quiet on
    int quietMs_ = 0;
    std::optional<std::string> document_;
    unsigned long signalHandler_ = 0;
    unsigned long failedHandler_ = 0;
    unsigned long endedHandler_ = 0;
    unsigned long policyHandler_ = 0;
    unsigned long createHandler_ = 0;
};

// Runs `action`; an exception leaving it goes to the application's error box
// instead of unwinding through the toolkit's C code.
void RunGuarded(const std::function<void()>& action);
