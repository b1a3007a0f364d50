#include "capture/Cullwindow.h"

#include "base/Errors.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "capture/CaptureAddresses.h"
#include "capture/CaptureHost.h"
#include "capture/CaptureRules.h"
#include "capture/CullText.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

const char* const TfrmCullWin::kBrowserCheckCaption =
    "Complete the check below; the capture goes on when the item page opens";

TfrmCullWin::TfrmCullWin(wxWindow* parent, CaptureHost& host) : host_(host)
{
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "frmCullWin"))
        throw QuilletError("The capture window description is missing");
    mWork = XRCCTRL(*this, "mWork", wxTextCtrl);
    broCull = new TCppWebBrowser(this, "broCull");
    if (!wxXmlResource::Get()->AttachUnknownControl("broCull", broCull, this))
        throw QuilletError("The capture window description lacks broCull");
    broCull->OnDownloadComplete = [this] { broCullDownloadComplete(); };
    SetMinSize(wxDefaultSize);  // the user may make it smaller than designed
}

int TfrmCullWin::RunModal()
{
    if (IsShown()) throw QuilletError("Cannot make a visible window modal");
    FormShow();
    return ShowModal();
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
    if (!show) captureUnderWay_ = false;
    return wxDialog::Show(show);
}

void TfrmCullWin::FormShow()
{
    skipCull = false;
    SetTitle(wxEmptyString);
    const std::string mode = host_.CaptureMode();
    if (mode == "listZazozurs") {
        skipCull = true;
        WebTools.NavigateTo(broCull, SellerListAddress(host_.HostsInUse().search, host_.SellerId()));
    } else if (mode == "getGalleryData") {
        captureUnderWay_ = true;
        WebTools.NavigateTo(broCull, host_.FeaturedLink());
    }
}

void TfrmCullWin::broCullDownloadComplete()
{
    if (skipCull || !captureUnderWay_) return;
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
    const cull::PageRules rules = cull::RulesForPage(page, PaneAddress());
    if (rules == cull::PageRules::BrowserCheck) {
        // The seller (or the page itself) gets past the check; the item page's
        // download-complete then decides again.
        SetTitle(wxString::FromUTF8(kBrowserCheckCaption));
        return;
    }
    const cull::CapturedItem item =
        cull::CullItemPage(page, rules, cull::FallbackPictureAddress(host_.HostsInUse().images));
    host_.WriteCapturedFields(item.title, item.subtitle, item.picture);
    Close();
}

std::string TfrmCullWin::PaneAddress() const
{
    if (!broCull->View()) return {};
    const wxString address = broCull->View()->GetCurrentURL();  // the buffer may point into it
    const wxScopedCharBuffer utf8 = address.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
