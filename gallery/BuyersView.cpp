#include "gallery/BuyersView.h"

#include "base/Errors.h"
#include "base/Utf8Text.h"
#include "info/WebLinks.h"
#include "marketplace/BuyersPage.h"
#include "marketplace/DescriptionCheck.h"

#include <wx/webview.h>
#include <wx/xrc/xmlres.h>

#include <webkit2/webkit2.h>

namespace {

// Every navigation of the page or of a frame passes here (after the toolkit,
// which lets it through). The toolkit's own navigating event does not say
// whether a click asked for it, which tells a link the user followed from a
// refresh the description set up.
gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri ? uri : "";
    const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    switch (market::JudgeNavigation(url, clicked)) {
    case market::Navigation::Allow:
        return FALSE;
    case market::Navigation::OpenInBrowser:
        static_cast<TfrmBuyersView*>(self)->CallAfter([url] { OpenInBrowser(url); });
        break;
    case market::Navigation::Block:
        break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

TfrmBuyersView::TfrmBuyersView(wxWindow* owner)
{
    if (!wxXmlResource::Get()->LoadFrame(this, owner, "frmBuyersView"))
        throw QuilletError("The buyers' view window description is missing");
    broBuyers = wxWebView::New(this, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, wxDefaultSize,
                               wxWebViewBackendWebKit, 0, "broBuyers");
    if (!wxXmlResource::Get()->AttachUnknownControl("broBuyers", broBuyers, this))
        throw QuilletError("The buyers' view window description lacks broBuyers");
    broBuyers->EnableContextMenu(false);
    broBuyers->Bind(wxEVT_WEBVIEW_LOADED, &TfrmBuyersView::OnLoaded, this);
    policyHandler_ = g_signal_connect(Native(), "decide-policy", G_CALLBACK(&DecidePolicy), this);
    broBuyers->Bind(wxEVT_WEBVIEW_NEWWINDOW, &TfrmBuyersView::OnNewWindow, this);
    Bind(wxEVT_CLOSE_WINDOW, &TfrmBuyersView::OnClose, this);
    Fit();
    Centre();
}

TfrmBuyersView::~TfrmBuyersView()
{
    g_signal_handler_disconnect(Native(), policyHandler_);
}

WebKitWebView* TfrmBuyersView::Native() const
{
    return WEBKIT_WEB_VIEW(broBuyers->GetNativeBackend());
}

void TfrmBuyersView::ShowScript(const std::string& script, const std::vector<std::string>& leftOut)
{
    shownScript_ = script;
    // The engine takes UTF-8 only: stray bytes are read as the session file's Windows text.
    const std::string text = utf8::FromLegacy(script);
    LoadPage(market::BuyersViewPage(text, market::CheckDescription(text), leftOut));
}

void TfrmBuyersView::ShowNothingBuilt()
{
    shownScript_.clear();
    LoadPage(market::NothingBuiltPage());
}

void TfrmBuyersView::LoadPage(std::string page)
{
    nextPage_ = std::move(page);
    pageWaiting_ = true;
    LoadNext();
}

// One load at a time: a page asked for while another loads waits for it, so
// no load is cut short and the last page asked for is the one that stays.
void TfrmBuyersView::LoadNext()
{
    if (loading_ || !pageWaiting_) return;
    pageWaiting_ = false;
    loading_ = true;
    ownPageLoading_ = true;
    broBuyers->SetPage(wxString::FromUTF8(nextPage_), wxString());
}

void TfrmBuyersView::OnLoaded(wxWebViewEvent& event)
{
    event.Skip();
    loading_ = false;
    if (pageWaiting_) {
        LoadNext();
        return;
    }
    if (!ownPageLoading_) return;  // the view's first, blank page
    ownPageLoading_ = false;
    if (OnPageShown) OnPageShown();
}

// A link with target="_blank" (or any named target): the one pop-up the
// marketplace allows, opened in the user's browser.
void TfrmBuyersView::OnNewWindow(wxWebViewEvent& event)
{
    const std::string url = event.GetURL().utf8_string();
    if (market::JudgeNavigation(url, true) == market::Navigation::OpenInBrowser) OpenInBrowser(url);
}

// Closing only hides the window: the next showing finds it as it was.
void TfrmBuyersView::OnClose(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    Hide();
}
