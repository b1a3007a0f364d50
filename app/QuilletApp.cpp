#include "app/QuilletApp.h"

#include "app/ProgramIcon.h"
#include "app/TerminationSignals.h"
#include "capture/Cullwindow.h"
#include "gallery/Galmer1.h"
#include "info/Infobox.h"

#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include <exception>

void InitXmlResource();  // the compiled window descriptions

namespace {
const char kAppTitle[] = "Zazozur Quillet Lite Zezuriro Gallery Builder ";
}

void ShowCurrentError()
{
    wxString message;
    try {
        throw;
    } catch (const std::exception& error) {
        message = wxString::FromUTF8(error.what());
    } catch (...) {
        message = "Unknown error";
    }
    wxMessageBox(message, "Error", wxOK | wxICON_ERROR);
}

void LoadWindowDescriptions()
{
    static bool loaded = false;
    if (loaded) return;
    wxXmlResource::Get()->InitAllHandlers();
    InitXmlResource();
    loaded = true;
}

void QuilletApp::CreateWindows()
{
    LoadWindowDescriptions();
    frmGalmer = new TfrmGalmer();
    SetTopWindow(frmGalmer);
    frmGalmer->SetIcons(ProgramIconBundle());
    frmCullWin = new TfrmCullWin(frmGalmer, *frmGalmer);
    infobox = new Tinfobox(frmGalmer, frmGalmer->HostsInUse());
    frmGalmer->SetCompanions(frmCullWin, infobox);
}

QuilletApp::QuilletApp() = default;
QuilletApp::~QuilletApp() = default;

void QuilletApp::SetTitle()
{
    SetAppDisplayName(kAppTitle);
}

bool QuilletApp::OnInit()
{
    try {
        SetTitle();
        CreateWindows();
        frmGalmer->Show();
        frmGalmer->FormShow();
        terminationSignals_ = std::make_unique<TerminationSignals>(frmGalmer);
        return true;
    } catch (...) {
        ShowCurrentError();
        return false;
    }
}

int QuilletApp::OnExit()
{
    terminationSignals_.reset();
    return wxApp::OnExit();
}

bool QuilletApp::OnExceptionInMainLoop()
{
    ShowCurrentError();
    return true;  // carry on
}

void QuilletApp::OnUnhandledException()
{
    try {
        ShowCurrentError();
    } catch (...) {
    }
}
