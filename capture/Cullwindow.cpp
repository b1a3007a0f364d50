#include "capture/Cullwindow.h"

#include "base/Errors.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "capture/CaptureAddresses.h"
#include "capture/CaptureHost.h"
#include "capture/CaptureRules.h"
#include "capture/CaptureStatus.h"
#include "capture/CullText.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace {

// The client area the window was designed at; the status line takes its
// height off the pane.
const wxSize kDesignClientSize(515, 403);

}  // namespace

TfrmCullWin::TfrmCullWin(wxWindow* parent, CaptureHost& host) : host_(host)
{
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "frmCullWin"))
        throw QuilletError("The capture window description is missing");
    mWork = XRCCTRL(*this, "mWork", wxTextCtrl);
    lblStatus = XRCCTRL(*this, "lblStatus", wxStaticText);
    broCull = new TCppWebBrowser(this, "broCull");
    if (!wxXmlResource::Get()->AttachUnknownControl("broCull", broCull, this))
        throw QuilletError("The capture window description lacks broCull");
    broCull->OnDownloadComplete = [this] { broCullDownloadComplete(); };
    timeLimit_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RunGuarded([this] { TimeLimitReached(); }); });
    SetMinSize(wxDefaultSize);  // the user may make it smaller than designed
    SetClientSize(kDesignClientSize);
    Layout();
}

int TfrmCullWin::RunModal()
{
    if (IsShown()) throw QuilletError("Cannot make a visible window modal");
    FormShow();
    return ShowModal();
}

std::vector<cull::ItemOutcome> TfrmCullWin::CaptureItems(const std::vector<std::string>& numbers)
{
    if (IsShown()) throw QuilletError("Cannot make a visible window modal");
    std::vector<cull::ItemOutcome> outcomes;
    for (const std::string& number : numbers) outcomes.push_back({number, cull::ItemOutcomeKind::NotReached, {}, {}});
    if (outcomes.empty()) return outcomes;
    run_ = std::move(outcomes);
    runItem_ = 0;
    skipCull = false;
    captureUnderWay_ = true;
    SetTitle(wxEmptyString);
    StartRunItem();
    ShowModal();
    outcomes = std::move(*run_);
    run_.reset();
    return outcomes;
}

void TfrmCullWin::StartRunItem()
{
    const std::string& number = (*run_)[runItem_].number;
    StartLoading(ItemViewAddress(host_.HostsInUse().item, number));
    SetStatus(cull::ProgressStatus(runItem_, run_->size(), number));
}

// Records the item whose turn it was and goes on to the next, or ends the run.
void TfrmCullWin::EndRunItem(cull::ItemOutcome outcome)
{
    (*run_)[runItem_] = std::move(outcome);
    if (++runItem_ < run_->size()) StartRunItem();
    else Close();
}

void TfrmCullWin::ShowModeless()
{
    if (IsShown()) {
        Raise();
        return;
    }
    FormShow();
    Show();
}

bool TfrmCullWin::Show(bool show)
{
    if (!show) {
        captureUnderWay_ = false;
        itemRequest_ = 0;
        blankRequest_ = 0;
        timeLimit_.Stop();
        // Nothing may go on running in a window nobody sees.
        if (IsShown()) broCull->StopPage();
    }
    return wxDialog::Show(show);
}

void TfrmCullWin::FormShow()
{
    skipCull = false;
    SetTitle(wxEmptyString);
    SetStatus("");
    const std::string mode = host_.CaptureMode();
    if (mode == "listZazozurs") {
        skipCull = true;
        WebTools.NavigateTo(broCull, SellerListAddress(host_.HostsInUse().search, host_.SellerId()));
    } else if (mode == "getGalleryData") {
        captureUnderWay_ = true;
        StartLoading(host_.FeaturedLink());
    }
}

// The pane is blanked first when it still shows an earlier page, so that a
// slow item page never sits under the previous item's.
void TfrmCullWin::StartLoading(const std::string& address)
{
    itemAddress_ = address;
    itemRequest_ = 0;
    blankRequest_ = 0;
    timeLimit_.StartOnce(static_cast<int>(captureTimeLimit.count()));
    if (PaneShowsAPage()) blankRequest_ = broCull->Navigate("about:blank");
    else LoadItemPage();
}

void TfrmCullWin::LoadItemPage()
{
    blankRequest_ = 0;
    itemRequest_ = WebTools.NavigateTo(broCull, itemAddress_);
}

void TfrmCullWin::broCullDownloadComplete()
{
    if (skipCull || !captureUnderWay_) return;
    const PaneLoad& load = broCull->EndedLoad();
    if (blankRequest_ != 0 && load.request == blankRequest_) {
        LoadItemPage();
        return;
    }
    if (itemRequest_ == 0 || load.request != itemRequest_) return;  // not this capture's page
    if (const auto reason = cull::WhyNoPage(load)) {
        ItemPageFailed(*reason);
        return;
    }
    cullFile = "cullwork.htm";
    WebTools.SaveDocumentToFile(broCull, cullFile);
    CullPage();
}

void TfrmCullWin::CullPage()
{
    // The page text is kept as read rather than pushed into the hidden mWork
    // control: a multi-megabyte page would cost the text view far more than
    // the cutting itself, and nothing ever shows it.
    mWork->Clear();
    const std::string page = cull::ReadWorkFile(cullFile);
    const cull::PageRules rules = cull::RulesForPage(page, broCull->EndedLoad().address);
    if (rules == cull::PageRules::BrowserCheck) {
        // The seller (or the page itself) gets past the check; the item page's
        // download-complete then decides again. The seller takes their time.
        timeLimit_.Stop();
        SetStatus(cull::kBrowserCheckStatus);
        return;
    }
    ItemPageRead(page, rules);
}

void TfrmCullWin::ItemPageRead(const std::string& page, cull::PageRules rules)
{
    itemRequest_ = 0;
    timeLimit_.Stop();
    const std::string fallback = cull::FallbackPictureAddress(host_.HostsInUse().images);
    if (run_) {
        const std::string number = (*run_)[runItem_].number;
        EndRunItem(cull::OutcomeOfItemPage(number, page, rules, fallback));
        return;
    }
    const cull::CapturedItem item = cull::CullItemPage(page, rules, fallback);
    host_.WriteCapturedFields(item.title, item.subtitle, item.picture);
    Close();
}

// No page came: no field is written. A single capture stays up with the
// engine's page and the reason until the seller closes it; a run records the
// reason and goes on with the next item.
void TfrmCullWin::ItemPageFailed(const std::string& reason)
{
    itemRequest_ = 0;
    blankRequest_ = 0;
    timeLimit_.Stop();
    if (run_) {
        const std::string number = (*run_)[runItem_].number;
        EndRunItem(cull::ItemNotLoaded(number, reason));
        return;
    }
    SetStatus(cull::LoadFailedStatus(reason));
}

void TfrmCullWin::TimeLimitReached()
{
    if (!captureUnderWay_ || (itemRequest_ == 0 && blankRequest_ == 0)) return;
    broCull->StopPage();
    ItemPageFailed(cull::TimeLimitReason(captureTimeLimit));
}

void TfrmCullWin::SetStatus(const std::string& text)
{
    const wxString label = wxString::FromUTF8(text);
    lblStatus->SetLabel(label);
    lblStatus->SetToolTip(label);
}

std::string TfrmCullWin::StatusText() const
{
    const wxString label = lblStatus->GetLabel();  // the buffer may point into it
    const wxScopedCharBuffer utf8 = label.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

bool TfrmCullWin::PaneShowsAPage() const
{
    const std::string address = PaneAddress();
    return !address.empty() && address != "about:blank";
}

std::string TfrmCullWin::PaneAddress() const
{
    if (!broCull->View()) return {};
    const wxString address = broCull->View()->GetCurrentURL();  // the buffer may point into it
    const wxScopedCharBuffer utf8 = address.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
