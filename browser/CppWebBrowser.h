#pragma once
// The browser pane: a child control hosting the WebKit engine through wxWebView.
//
// Besides showing pages it keeps the HTML text of the last top-level document
// it finished loading, so that saving the document is a plain synchronous file
// write with no nested event loop. The download-complete notification is
// raised once per top-level navigation (finished, stopped or failed), once
// the main document has arrived (parts of the page such as pictures and
// frames may still be loading), and after its text has been taken; a
// navigation that the engine leaves unended (no error page, its web process
// gone, a page that cannot be read) still gets it, with an empty document.
// While the handler runs, EndedLoad() tells which navigation ended and how.
// The engine's view is created by the first navigation; until then the pane
// is blank.
//
// The document's text is read from its bytes by the character set its
// response, byte-order mark or <meta> declares, never by asking the page; a
// document that declares no character set is read as UTF-8, the system's
// code page (as Windows-1252 when its bytes are not UTF-8). A link asking for
// a new window (a named target, or a script opening one from a click) never
// opens one: a web address goes to the desktop's browser and the pane stays
// on its page.
#include "browser/PaneLoad.h"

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

    // Starts loading `url` (already in the form the engine takes) and returns
    // at once. The answer names this navigation in EndedLoad().request.
    unsigned Navigate(const std::string& url);

    // Stops whatever the page is doing: loads a blank document and, when the
    // page does not let go of its web process, ends that process.
    void StopPage();

    // StopPage's blank page has not come yet (the page may still show, or be stuck).
    bool Stopping() const { return stopping_; }

    // The load whose download-complete is being delivered (or was delivered last).
    const PaneLoad& EndedLoad() const { return ended_; }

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
    void LoadFailed(bool errorPageFollows, const std::string& failingUri, const std::string& message);
    void MainDocumentArrived();
    void Load(const std::string& target);
    void Requested(const std::string& target);
    void LoadFinished();
    void TakeDocument();
    void DocumentTaken(unsigned generation, std::string text, PaneLoad load);
    bool AskAgainAfterLateBlankPage(const PaneLoad& load);
    void RaiseDownloadComplete(PaneLoad load);
    void WatchStop();
    void PageAnswered(unsigned ping);
    void EndStuckPage();
    void OnLoaded(wxWebViewEvent& event);

    wxWebView* view_ = nullptr;
    static constexpr int kBusyWaitMs = 3000;
    bool firstLoad_ = false;              // the view's first load is under way
    bool failedLoad_ = false;             // a load failed and the engine will show its error page
    bool errorPageLoading_ = false;       // ... which is now on its way
    std::optional<std::string> pending_;  // a navigation waiting for the engine to be free
    std::string requested_;               // the last address asked for
    std::string requestedUri_;            // ... as the engine spells it (the navigation the pane itself asked for)
    std::string earlierUri_;              // the address handed to the engine before that one
    unsigned earlierRequest_ = 0;         // ... and its navigation
    unsigned requests_ = 0;               // counts the addresses asked for
    unsigned reaskedFor_ = 0;             // the request last asked for again
    wxTimer settleTimer_;                 // gives up waiting for a load that never ends
    unsigned generation_ = 0;             // counts top-level loads, to drop stale results
    unsigned takenGeneration_ = 0;        // the load whose document was last taken
    unsigned issuedRequest_ = 0;          // the navigation last handed to the engine
    unsigned loadRequest_ = 0;            // the navigation the load under way belongs to
    std::optional<std::string> loadError_;  // the engine's message when the load under way failed
    PaneLoad ended_;
    unsigned stopRequest_ = 0;            // StopPage's blank page
    bool stopping_ = false;               // ... which has not come yet
    unsigned stopPings_ = 0;              // counts the questions asked meanwhile
    bool pingAnswered_ = true;            // the last one was answered
    bool endingStuckPage_ = false;        // the pane ends the web process
    static constexpr int kStopWatchMs = 2500;
    wxTimer stopTimer_;                   // asks the page while it is being stopped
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
    unsigned long responsiveHandler_ = 0;
};

// Runs `action`; an exception leaving it goes to the application's error box
// instead of unwinding through the toolkit's C code.
void RunGuarded(const std::function<void()>& action);
