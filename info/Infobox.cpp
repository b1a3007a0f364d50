/*
 * Builds the about window from the "infobox" dialog resource, looks up its controls by name, fills
 * them with the app's display name, the running program file's version text, the notice and the
 * icon, and styles two buttons as links. Both link handlers open pages on the maker host from the
 * Hosts the dialog keeps by reference, so that Hosts must outlive the dialog.
 */
#include "info/Infobox.h"

#include "base/Errors.h"
#include "base/Hosts.h"
#include "app/ProgramIcon.h"
#include "info/VersionText.h"
#include "info/WebLinks.h"
#include "info/LinkButton.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace {
const char kNotice[] = "(c) 2026 Norvex";
}

Tinfobox::Tinfobox(wxWindow* parent, const Hosts& hosts) : hosts_(hosts)
{
    // LoadDialog creates this window itself; throwing on failure keeps the XRCCTRL lookups below
    // from running against an empty dialog.
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "infobox"))
        throw QuilletError("The about window description is missing");
    ProductName = XRCCTRL(*this, "ProductName", wxStaticText);
    laVer = XRCCTRL(*this, "laVer", wxStaticText);
    lblNotice = XRCCTRL(*this, "lblNotice", wxStaticText);
    ProgramIcon = XRCCTRL(*this, "ProgramIcon", wxStaticBitmap);
    spdWebLnk = XRCCTRL(*this, "spdWebLnk", wxButton);
    SpeedButton1 = XRCCTRL(*this, "SpeedButton1", wxButton);
    OKButton = XRCCTRL(*this, "OKButton", wxButton);
    OKButton->SetId(wxID_OK);  // ends the modal run with OK

    ProductName->SetLabel(wxTheApp->GetAppDisplayName());
    // Where /proc/self/exe cannot be read, or the file has no version note, this shows the
    // unknown-version text.
    laVer->SetLabel(wxString::FromUTF8(VersionTextOfFile(RunningProgramPath())));
    lblNotice->SetLabel(kNotice);
    ShowAsLink(spdWebLnk, wxString::FromUTF8(MakerDomain(hosts_)));
    // Keeps the caption written in the resource and only restyles it.
    ShowAsLink(SpeedButton1, SpeedButton1->GetLabel());
    ProgramIcon->SetBitmap(ProgramIconBitmap());

    spdWebLnk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { spdWebLnkClick(); });
    SpeedButton1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpeedButton1Click(); });
    SetClientSize(296, 241);
    Centre();
}

void Tinfobox::spdWebLnkClick()
{
    OpenInBrowser(hosts_.maker);  // the home page without a trailing "/"
}

void Tinfobox::SpeedButton1Click()
{
    OpenInBrowser(hosts_.maker + kDealerPagePath);
}
