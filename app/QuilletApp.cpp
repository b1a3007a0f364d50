#include "app/QuilletApp.h"

#include "gallery/DirectoryLock.h"
#include "app/ProgramIcon.h"
#include "app/TerminationSignals.h"
#include "capture/Cullwindow.h"
#include "gallery/Galmer1.h"
#include "info/Infobox.h"

#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <exception>
#include <string>

void InitXmlResource();  // the compiled window descriptions

namespace {
const char kAppTitle[] = "Zazozur Quillet Lite Zezuriro Gallery Builder ";
const char kSharedDirectoryCaption[] = "Session file in use";
const char kSharedDirectoryMessage[] =
    "Another Zazozur Quillet is using ./ses2.ini; its fields will be saved when it closes";

// The message of the error being handled.
std::string CurrentErrorMessage()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace

void ShowCurrentError()
{
    wxMessageBox(wxString::FromUTF8(CurrentErrorMessage()), "Error", wxOK | wxICON_ERROR);
}

bool AskToGoOnBesideAnotherProgram()
{
    wxMessageDialog box(nullptr, kSharedDirectoryMessage, kSharedDirectoryCaption,
                        wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    box.SetYesNoLabels("&Continue", "&Quit");
    return box.ShowModal() == wxID_YES;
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
        // Whichever of two programs in one directory closes last overwrites
        // the other's fields: the seller is told before typing anything.
        directoryLock_ = std::make_unique<DirectoryLock>(".");
        if (directoryLock_->GetState() == DirectoryLock::State::HeldElsewhere && !AskToGoOnBesideAnotherProgram()) {
            quitAtStart_ = true;
            return true;  // OnRun ends the program at once, as a normal end
        }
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

int QuilletApp::OnRun()
{
    if (quitAtStart_) return 0;
    const int status = wxApp::OnRun();
    return failureStatus_ != 0 ? failureStatus_ : status;  // the toolkit ignores OnExit's value
}

bool QuilletApp::EndingOnSignal() const
{
    return terminationSignals_ && terminationSignals_->Ending();
}

int QuilletApp::OnExit()
{
    terminationSignals_.reset();
    return wxApp::OnExit();
}

bool QuilletApp::OnExceptionInMainLoop()
{
    if (EndingOnSignal()) {
        // A box would be ended unread: the message goes where the one who
        // sent the signal can see it.
        std::fprintf(stderr, "%s\n", CurrentErrorMessage().c_str());
        std::fflush(stderr);
        failureStatus_ = 1;
        return true;
    }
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
