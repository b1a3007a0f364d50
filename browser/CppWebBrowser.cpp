#include "browser/CppWebBrowser.h"

#include "browser/Address.h"
#include "browser/NewWindowRequest.h"
#include "html/Encoding.h"
#include "info/WebLinks.h"

#include <wx/app.h>
#include <wx/sizer.h>

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

namespace {

// Panes alive now: answers from the engine that arrive after a pane is gone are dropped.
std::set<const TCppWebBrowser*>& LivePanes()
{
    static std::set<const TCppWebBrowser*> panes;
    return panes;
}

// Waits for the page's bytes, which the engine hands over asynchronously. The
// pane gets what has come once they are in, or once the wait is over (an
// engine whose web process is gone or busy may never answer).
struct Snapshot {
    TCppWebBrowser* pane;
    unsigned generation;
    PaneLoad load;
    std::string contentType;
    std::optional<std::string> bytes;
    bool answered = false;
    guint deadline = 0;  // the source that ends the wait
    bool delivered = false;
};

constexpr guint kSnapshotWaitMs = 5000;

// The engine hands back a resource without data as one NUL byte, which no
// page of one real NUL byte can be told from (its response length counts
// encoded bytes); that lone byte is the engine's, so the document is empty.
bool IsEmptyResource(const guchar* bytes, gsize length)
{
    return length == 1 && bytes[0] == '\0';
}

}  // namespace

struct TCppWebBrowser::Native {
    // QUILLET_TRACE_PANES=1 logs every load event of every pane to stderr.
    static void Trace(TCppWebBrowser* pane, const char* what, const char* detail)
    {
        static const bool enabled = getenv("QUILLET_TRACE_PANES") != nullptr;
        if (enabled)
            fprintf(stderr, "pane %s: %s %s\n", static_cast<const char*>(pane->GetName().utf8_str()), what,
                    detail ? detail : "");
    }

    static WebKitWebView* Of(TCppWebBrowser* pane)
    {
        return WEBKIT_WEB_VIEW(pane->view_->GetNativeBackend());
    }

    // Sets up a view that has not started loading: its default character set,
    // and the pane's own answers to requests for new windows. wx 3.2 answers a
    // script's window with the view itself, which the engine does not survive,
    // and with a flag that would swallow the view's next navigation; and it
    // turns a link's window down before anyone can see whether a click asked
    // for it. So the pane takes both requests from the engine itself, and
    // raises wx's navigating notification for ordinary navigations in wx's place.
    static void Configure(TCppWebBrowser* pane, wxWebView* view)
    {
        auto* web = WEBKIT_WEB_VIEW(view->GetNativeBackend());
        ChooseDefaultCharset(web, pane->requested_);
        DisconnectToolkitHandler(web, view, "decide-policy");
        DisconnectToolkitHandler(web, view, "create");
        pane->policyHandler_ = g_signal_connect(web, "decide-policy", G_CALLBACK(&Native::DecidePolicy), pane);
        pane->createHandler_ = g_signal_connect(web, "create", G_CALLBACK(&Native::CreateRequested), pane);
    }

    // Pages that declare no character set are read as UTF-8, the system's own;
    // a local file that is not valid UTF-8 and declares none is read as
    // Windows-1252, as browsers read it. The engine applies the default when
    // the page's text arrives, so choosing it before the load starts is enough,
    // and a page that declares its character set is read by its declaration.
    static void ChooseDefaultCharset(WebKitWebView* web, const std::string& target)
    {
        const char* charset = IsUndeclaredWindows1252File(target) ? "windows-1252" : "UTF-8";
        WebKitSettings* settings = webkit_web_view_get_settings(web);
        if (g_strcmp0(webkit_settings_get_default_charset(settings), charset) != 0)
            webkit_settings_set_default_charset(settings, charset);
    }

    static void DisconnectToolkitHandler(WebKitWebView* web, wxWebView* view, const char* signal)
    {
        // wx connects its handlers with its view object as their data.
        g_signal_handlers_disconnect_matched(web, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                             g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr,
                                             dynamic_cast<void*>(view));
    }

    // A link with a named target asks for a new window: none is opened.
    static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data)
    {
        auto* pane = static_cast<TCppWebBrowser*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return Navigating(pane, decision);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;  // the engine's own choice
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        NewWindowRequested(pane, webkit_navigation_policy_decision_get_navigation_action(navigation));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // A navigation inside the view: whoever listens to wxEVT_WEBVIEW_NAVIGATING may turn it away.
    static gboolean Navigating(TCppWebBrowser* pane, WebKitPolicyDecision* decision)
    {
        if (!pane->view_) return FALSE;  // still inside the view's creation
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // A page's own navigation (a link, a script) gets the character set its target calls for.
        if (uri && pane->requestedUri_ != uri) ChooseDefaultCharset(Of(pane), uri);
        wxWebViewEvent event(wxEVT_WEBVIEW_NAVIGATING, pane->view_->GetId(), wxString::FromUTF8(uri ? uri : ""),
                             wxString(),
                             webkit_navigation_action_is_user_gesture(action) ? wxWEBVIEW_NAV_ACTION_USER
                                                                              : wxWEBVIEW_NAV_ACTION_OTHER);
        event.SetEventObject(pane->view_);
        pane->view_->HandleWindowEvent(event);
        if (event.IsAllowed()) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // A script opens a window: none is created.
    static GtkWidget* CreateRequested(WebKitWebView*, WebKitNavigationAction* navigation, gpointer data)
    {
        NewWindowRequested(static_cast<TCppWebBrowser*>(data), navigation);
        return nullptr;
    }

    static void NewWindowRequested(TCppWebBrowser* pane, WebKitNavigationAction* navigation)
    {
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
        const std::string address = uri ? uri : "";
        const bool clicked = webkit_navigation_action_is_user_gesture(navigation);
        Trace(pane, clicked ? "new window, clicked" : "new window, not clicked", address.c_str());
        if (HandsToDesktopBrowser(address, clicked)) pane->CallAfter([address] { OpenInBrowser(address); });
    }

    static void LoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data)
    {
        auto* pane = static_cast<TCppWebBrowser*>(data);
        Trace(pane, event == WEBKIT_LOAD_STARTED ? "started" : event == WEBKIT_LOAD_FINISHED ? "finished" : "progress",
              webkit_web_view_get_uri(web));
        if (event == WEBKIT_LOAD_STARTED) pane->LoadStarted();
        else if (event == WEBKIT_LOAD_COMMITTED) WatchMainResource(pane, web);
        else if (event == WEBKIT_LOAD_FINISHED) pane->LoadFinished();
    }

    // The page is taken once its main document is in, not once every part
    // of it is: a picture or frame that never answers must not hold it up.
    static void WatchMainResource(TCppWebBrowser* pane, WebKitWebView* web)
    {
        if (WebKitWebResource* resource = webkit_web_view_get_main_resource(web))
            g_signal_connect(resource, "finished", G_CALLBACK(&Native::MainResourceFinished), pane);
    }

    static void MainResourceFinished(WebKitWebResource* resource, gpointer data)
    {
        auto* pane = static_cast<TCppWebBrowser*>(data);
        if (!LivePanes().contains(pane) || !pane->view_) return;
        if (resource != webkit_web_view_get_main_resource(Of(pane))) return;  // a load since superseded
        Trace(pane, "main document in", webkit_web_resource_get_uri(resource));
        pane->MainDocumentArrived();
    }

    static void ResponsivenessChanged(WebKitWebView* web, GParamSpec*, gpointer data)
    {
        auto* pane = static_cast<TCppWebBrowser*>(data);
        if (webkit_web_view_get_is_web_process_responsive(web)) return;
        Trace(pane, "web process not responding", nullptr);
        pane->EndStuckPage();
    }

    static void EndWebProcess(TCppWebBrowser* pane) { webkit_web_view_terminate_web_process(Of(pane)); }

    // Asks the page for the least a script can answer: a web process that
    // does not answer is held by the page.
    struct Ping {
        TCppWebBrowser* pane;
        unsigned number;
    };

    static void SendPing(TCppWebBrowser* pane, unsigned number)
    {
        webkit_web_view_evaluate_javascript(Of(pane), "0", -1, nullptr, nullptr, nullptr, &Native::PingAnswered,
                                            new Ping{pane, number});
    }

    static void PingAnswered(GObject* source, GAsyncResult* result, gpointer data)
    {
        const std::unique_ptr<Ping> ping(static_cast<Ping*>(data));
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
            g_object_unref(value);
        g_clear_error(&error);
        if (LivePanes().contains(ping->pane)) ping->pane->PageAnswered(ping->number);
    }

    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data)
    {
        // The engine shows its own error page for a failed load unless the load
        // was cancelled or handed elsewhere; that page is then the document.
        const bool noErrorPage = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                                 g_error_matches(error, WEBKIT_POLICY_ERROR,
                                                 WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                                 g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
        Trace(static_cast<TCppWebBrowser*>(data), noErrorPage ? "cancelled" : "failed",
              (std::string(error->message) + " at " + (failingUri ? failingUri : "")).c_str());
        static_cast<TCppWebBrowser*>(data)->LoadFailed(!noErrorPage, failingUri ? failingUri : "", error->message);
        return FALSE;
    }

    static void ProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
    {
        auto* pane = static_cast<TCppWebBrowser*>(data);
        Trace(pane, "web process ended", nullptr);
        pane->EngineProcessEnded();
    }

    static bool Loading(TCppWebBrowser* pane) { return webkit_web_view_is_loading(Of(pane)); }

    // Where the engine stands: the address last asked for as the engine spells
    // it (normalised), or where its load has since taken it.
    static std::string EngineAddress(TCppWebBrowser* pane)
    {
        const gchar* uri = webkit_web_view_get_uri(Of(pane));
        return uri ? uri : "";
    }

    static void TakeDocument(TCppWebBrowser* pane, unsigned generation, PaneLoad load)
    {
        WebKitWebView* web = Of(pane);
        auto* snap = new Snapshot{pane, generation, std::move(load), {}, {}};
        snap->load.address = EngineAddress(pane);
        snap->deadline = g_timeout_add(kSnapshotWaitMs, &Native::SnapshotOverdue, snap);
        WebKitWebResource* resource = webkit_web_view_get_main_resource(web);
        if (!resource) {
            snap->answered = true;
            Settle(snap);
            return;
        }
        snap->contentType = ContentType(resource);
        webkit_web_resource_get_data(resource, nullptr, &Native::BytesArrived, snap);
    }

    // The Content-Type the server sent with the document; empty for a local file.
    static std::string ContentType(WebKitWebResource* resource)
    {
        WebKitURIResponse* response = webkit_web_resource_get_response(resource);
        SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
        const char* type = headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
        return type ? type : "";
    }

    static void BytesArrived(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* snap = static_cast<Snapshot*>(data);
        gsize length = 0;
        GError* error = nullptr;
        guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error);
        if (bytes) {
            snap->bytes = IsEmptyResource(bytes, length)
                              ? std::string()
                              : std::string(reinterpret_cast<const char*>(bytes), length);
            g_free(bytes);
        }
        g_clear_error(&error);
        snap->answered = true;
        Settle(snap);
    }

    static gboolean SnapshotOverdue(gpointer data)
    {
        auto* snap = static_cast<Snapshot*>(data);
        snap->deadline = 0;
        Settle(snap);
        return G_SOURCE_REMOVE;
    }

    // Delivers once every answer is in or the wait is over; the snapshot is
    // freed once nothing can reach it any more (an answer that never comes
    // leaves it behind, which is small and rare).
    static void Settle(Snapshot* snap)
    {
        const bool waitOver = snap->answered || snap->deadline == 0;
        if (waitOver && !snap->delivered) {
            snap->delivered = true;
            Deliver(*snap);
        }
        if (!snap->answered) return;
        if (snap->deadline) g_source_remove(snap->deadline);
        delete snap;
    }

    // A page whose bytes could not be read (or a document without a main
    // resource, such as a blank page) is an empty document, never the one before.
    static void Deliver(const Snapshot& snap)
    {
        if (!LivePanes().contains(snap.pane)) return;
        std::string text;
        if (snap.bytes) text = html::DecodeDocument(*snap.bytes, snap.contentType);
        snap.pane->DocumentTaken(snap.generation, std::move(text), snap.load);
    }
};

TCppWebBrowser::TCppWebBrowser(wxWindow* parent, const wxString& name)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, name)
{
    LivePanes().insert(this);
    SetSizer(new wxBoxSizer(wxVERTICAL));
    settleTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { BusyLoadOverdue(); });
    watchdog_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { WatchOwedLoad(); });
    stopTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { WatchStop(); });
}

TCppWebBrowser::~TCppWebBrowser()
{
    LivePanes().erase(this);
    if (!view_) return;
    WebKitWebView* web = Native::Of(this);
    g_signal_handler_disconnect(web, signalHandler_);
    g_signal_handler_disconnect(web, failedHandler_);
    g_signal_handler_disconnect(web, endedHandler_);
    g_signal_handler_disconnect(web, policyHandler_);
    g_signal_handler_disconnect(web, createHandler_);
    g_signal_handler_disconnect(web, responsiveHandler_);
}

void TCppWebBrowser::AddChild(wxWindowBase* child)
{
    wxPanel::AddChild(child);
    if (auto* view = dynamic_cast<wxWebView*>(child)) Native::Configure(this, view);
}

// The engine's view comes with the first address. Created earlier, it would
// start a blank page of its own, which costs start-up time and would
// supersede a navigation asked for while it loads.
void TCppWebBrowser::CreateView(const std::string& firstAddress)
{
    requested_ = firstAddress;  // the view is set up for it while it is created
    view_ = wxWebView::New(this, wxID_ANY, wxString::FromUTF8(firstAddress), wxDefaultPosition, GetClientSize(),
                           wxWebViewBackendWebKit);
    GetSizer()->Add(view_, 1, wxEXPAND);
    Layout();
    WebKitWebView* web = Native::Of(this);
    signalHandler_ = g_signal_connect(web, "load-changed", G_CALLBACK(&Native::LoadChanged), this);
    failedHandler_ = g_signal_connect(web, "load-failed", G_CALLBACK(&Native::LoadFailed), this);
    endedHandler_ = g_signal_connect(web, "web-process-terminated", G_CALLBACK(&Native::ProcessEnded), this);
    responsiveHandler_ = g_signal_connect(web, "notify::is-web-process-responsive",
                                          G_CALLBACK(&Native::ResponsivenessChanged), this);
    view_->Bind(wxEVT_WEBVIEW_LOADED, &TCppWebBrowser::OnLoaded, this);
    firstLoad_ = true;
    issuedRequest_ = requests_;
    Requested(firstAddress);
}

void TCppWebBrowser::Load(const std::string& target)
{
    // Only the latest navigation is ever handed over (a pending one is replaced
    // by a newer one); a navigation asked for again keeps what it replaced.
    if (issuedRequest_ != requests_) {
        earlierRequest_ = issuedRequest_;
        earlierUri_ = requestedUri_;
        issuedRequest_ = requests_;
    }
    Native::ChooseDefaultCharset(Native::Of(this), target);
    view_->LoadURL(wxString::FromUTF8(target));
    Requested(target);
}

void TCppWebBrowser::Requested(const std::string& target)
{
    requested_ = target;
    requestedUri_ = Native::EngineAddress(this);
}

unsigned TCppWebBrowser::Navigate(const std::string& url)
{
    const std::string target = url.empty() ? std::string("about:blank") : url;
    ++requests_;
    Native::Trace(this, ("navigation " + std::to_string(requests_) + (EngineBusy() ? " waits:" : ":")).c_str(),
                  target.c_str());
    Owe();
    if (!view_) {
        CreateView(target);
        return requests_;
    }
    if (EngineBusy()) {
        // The view's first load, or the engine's error page after a failed
        // load, could supersede a navigation asked for now: it goes once that
        // page is in.
        pending_ = target;
        settleTimer_.StartOnce(kBusyWaitMs);
        return requests_;
    }
    Load(target);
    return requests_;
}

void TCppWebBrowser::StopPage()
{
    if (!view_) return;
    stopRequest_ = Navigate("about:blank");
    // Until the blank page (or a later one) is in, a script asks again and
    // again whether the web process still answers: one whose page holds it
    // (a script that never ends, an unload handler that never returns) is ended.
    stopping_ = true;
    pingAnswered_ = true;
    stopTimer_.Start(kStopWatchMs);
}

void TCppWebBrowser::WatchStop()
{
    if (!stopping_) {
        stopTimer_.Stop();
        return;
    }
    if (!pingAnswered_) {
        EndStuckPage();
        return;
    }
    pingAnswered_ = false;
    Native::SendPing(this, ++stopPings_);
}

void TCppWebBrowser::PageAnswered(unsigned ping)
{
    if (ping == stopPings_) pingAnswered_ = true;
}

void TCppWebBrowser::EndStuckPage()
{
    if (!view_ || !stopping_) return;
    stopping_ = false;
    stopTimer_.Stop();
    endingStuckPage_ = true;
    Native::Trace(this, "ending the web process of a page that does not stop", nullptr);
    Native::EndWebProcess(this);
}

bool TCppWebBrowser::EngineBusy() const
{
    return firstLoad_ || failedLoad_ || errorPageLoading_;
}

// Nothing more is to come of the load the engine was busy with.
void TCppWebBrowser::StopWaitingOnEngine()
{
    firstLoad_ = false;
    failedLoad_ = false;
    errorPageLoading_ = false;
}

void TCppWebBrowser::LoadPending()
{
    if (!pending_ || EngineBusy()) return;
    const std::string target = *pending_;
    pending_.reset();
    Load(target);
}

// Every top-level navigation owes one download-complete, whoever started it
// (the program, a link, the page itself); the watchdog sees that the engine
// does not leave it unpaid.
void TCppWebBrowser::Owe()
{
    owed_ = true;
    quietMs_ = 0;
    if (!watchdog_.IsRunning()) watchdog_.Start(kWatchMs);
}

void TCppWebBrowser::WatchOwedLoad()
{
    if (!owed_) {
        watchdog_.Stop();
        return;
    }
    if (reading_ || (view_ && Native::Loading(this))) {
        quietMs_ = 0;
        return;
    }
    quietMs_ += kWatchMs;
    if (quietMs_ < kQuietMs) return;
    // The engine has long stopped working on it without ending it.
    Native::Trace(this, "gave up", requested_.c_str());
    StopWaitingOnEngine();
    EndWithoutDocument();
    LoadPending();
}

void TCppWebBrowser::EndWithoutDocument()
{
    document_ = std::string();
    owed_ = false;
    RaiseDownloadComplete({issuedRequest_, Native::EngineAddress(this), true,
                           loadError_.value_or("the engine ended the load without a page")});
}

void TCppWebBrowser::EngineProcessEnded()
{
    // What the engine had under way is gone with its process: a load in
    // flight ends without a document, answers still due from that process
    // are stale, and the next navigation starts a new process.
    ++generation_;
    reading_ = false;
    StopWaitingOnEngine();
    lateErrorPageFor_.clear();
    const bool endedByPane = endingStuckPage_;
    endingStuckPage_ = false;
    if (endedByPane && owed_ && issuedRequest_ != stopRequest_ && !pending_) {
        // A navigation asked for after the stop was held up by the stuck
        // page, not refused: it goes again in a new web process.
        pending_ = requested_;
    } else if (owed_) {
        EndWithoutDocument();
    }
    LoadPending();
}

void TCppWebBrowser::LoadStarted()
{
    ++generation_;
    reading_ = false;
    // An error page arriving after the pane gave up waiting for it belongs to
    // a navigation already notified.
    const bool lateErrorPage = !lateErrorPageFor_.empty() && Native::EngineAddress(this) == lateErrorPageFor_;
    lateErrorPageFor_.clear();
    if (!lateErrorPage) Owe();
    // The engine's error page belongs to the load that failed.
    if (!errorPageLoading_ || lateErrorPage) {
        loadRequest_ = issuedRequest_;
        loadError_.reset();
    }
}

void TCppWebBrowser::LoadFailed(bool errorPageFollows, const std::string& failingUri, const std::string& message)
{
    failedLoad_ = errorPageFollows;
    loadError_ = message;
    if (errorPageFollows) failedUri_ = failingUri;
    // The engine may report the start of an older load only after a newer
    // navigation was handed over, which then takes it for its own; failing at
    // the address asked for before the newer one tells it apart. (A failure at
    // any other address, such as where a redirect of the newer navigation led,
    // is the newer navigation's own.) The older load's end, error page and
    // all, goes out under the older request, never as the newer one's end.
    const bool olderLoad = loadRequest_ != issuedRequest_ || (failingUri == earlierUri_ && failingUri != requestedUri_);
    if (loadRequest_ == issuedRequest_ && olderLoad) loadRequest_ = earlierRequest_;
    // A cancelled load was replaced by the engine itself. An error page,
    // though, supersedes a navigation handed over after its load started: ask
    // for that one again once the page is in (once per request, so a load
    // that keeps failing cannot loop), unless a newer one is already waiting.
    if (errorPageFollows && olderLoad && reaskedFor_ != requests_ && !pending_) {
        pending_ = requested_;
        reaskedFor_ = requests_;
    }
}

void TCppWebBrowser::LoadFinished()
{
    firstLoad_ = false;
    if (failedLoad_) {
        // The failed load ends here; its notification comes with the error page.
        failedLoad_ = false;
        errorPageLoading_ = true;
        settleTimer_.StartOnce(kBusyWaitMs);
        return;
    }
    errorPageLoading_ = false;
    if (takenGeneration_ != generation_) TakeDocument();
    LoadPending();
}

void TCppWebBrowser::MainDocumentArrived()
{
    if (failedLoad_ || takenGeneration_ == generation_) return;
    firstLoad_ = false;  // committed: a navigation asked for now replaces the rest of it
    TakeDocument();
    LoadPending();
}

void TCppWebBrowser::TakeDocument()
{
    takenGeneration_ = generation_;
    reading_ = true;
    const bool failed = loadError_.has_value();
    Native::TakeDocument(this, generation_, {loadRequest_, {}, failed, loadError_.value_or("")});
}

void TCppWebBrowser::BusyLoadOverdue()
{
    // The load the pane was waiting on never ended: nothing may stay waiting
    // for it. A failed load whose error page never came ends without a document.
    const bool errorPageMissing = failedLoad_ || errorPageLoading_;
    StopWaitingOnEngine();
    if (errorPageMissing && owed_) {
        Native::Trace(this, "no error page for", failedUri_.c_str());
        lateErrorPageFor_ = failedUri_;
        EndWithoutDocument();
    }
    LoadPending();
}

void TCppWebBrowser::DocumentTaken(unsigned generation, std::string text, PaneLoad load)
{
    if (generation != generation_) return;  // a newer load has started meanwhile
    reading_ = false;
    if (AskAgainAfterLateBlankPage(load)) return;
    document_ = std::move(text);
    if (!owed_) return;  // its navigation was ended already (an error page that came late)
    owed_ = false;
    RaiseDownloadComplete(std::move(load));
}

// A blank page asked for just before (a stop, say) can be reported as
// started only after the next navigation was handed over; the engine then
// drops that navigation, and the blank page ends under its request. The
// navigation is asked for again, once, so that a page which itself turns
// to a blank one still ends.
bool TCppWebBrowser::AskAgainAfterLateBlankPage(const PaneLoad& load)
{
    const bool lateBlankPage = !load.failed && load.address == "about:blank" && requested_ != "about:blank" &&
                               load.request == issuedRequest_ && !pending_ && reaskedFor_ != requests_;
    if (!lateBlankPage) return false;
    Native::Trace(this, "a blank page ended in place of", requested_.c_str());
    reaskedFor_ = requests_;
    Load(requested_);
    return true;
}

void TCppWebBrowser::RaiseDownloadComplete(PaneLoad load)
{
    Native::Trace(this, ("download-complete of navigation " + std::to_string(load.request) +
                         (load.failed ? ", failed: " + load.error : std::string()))
                            .c_str(),
                  load.address.c_str());
    if (stopping_ && load.request >= stopRequest_) {
        stopping_ = false;  // the page has let go
        stopTimer_.Stop();
    }
    // Deliver through the event queue so the handler runs in the toolkit's own
    // dispatch (modal loops included), not inside the engine's callback.
    CallAfter([this, load = std::move(load)] {
        ended_ = load;
        if (OnDownloadComplete) RunGuarded(OnDownloadComplete);
    });
}

void TCppWebBrowser::OnLoaded(wxWebViewEvent& event)
{
    event.Skip();
    if (!OnDocumentComplete) return;
    const wxString url = event.GetURL();
    RunGuarded([this, url] { OnDocumentComplete(url); });
}

bool TCppWebBrowser::SaveDocument(const std::string& fileName) const
{
    if (!document_) return false;
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(document_->data(), static_cast<std::streamsize>(document_->size()));
    return static_cast<bool>(out.flush());
}

void RunGuarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        if (!wxTheApp || !wxTheApp->OnExceptionInMainLoop()) throw;
    }
}
