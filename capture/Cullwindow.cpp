#include "capture/Cullwindow.h"

#include "app/Errors.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "capture/CaptureAddresses.h"
#include "capture/CullText.h"
#include "gallery/Galmer1.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

TfrmCullWin::TfrmCullWin(TfrmGalmer& main) : main_(main)
{
    if (!wxXmlResource::Get()->LoadDialog(this, &main, "frmCullWin"))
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

void TfrmCullWin::FormShow()
{
    skipCull = false;
    if (main_.cullMode == "listZazozurs") {
        skipCull = true;
        WebTools.NavigateTo(broCull, SellerListAddress(main_.HostsInUse().search,
                                                       TfrmGalmer::Text(main_.edtEbayStoreName)));
    } else if (main_.cullMode == "getGalleryData") {
        WebTools.NavigateTo(broCull, main_.featuredLink);
    }
}

void TfrmCullWin::broCullDownloadComplete()
{
    if (skipCull) return;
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
    const cull::CulledTitle culled = cull::CullTitleAndSubtitle(page);
    TfrmGalmer::SetText(main_.edtOverdTitle, culled.title);
    TfrmGalmer::SetText(main_.edtOverdSbtle, culled.subtitle);
    TfrmGalmer::SetText(main_.edtPicURL,
                        cull::ExtractPicURL(page, cull::FallbackPictureAddress(main_.HostsInUse().images)));
    Close();
}
