#pragma once
#include <wx/app.h>

#include <memory>

class DirectoryLock;
class TfrmGalmer;
class TerminationSignals;
class TfrmCullWin;
class Tinfobox;

// The application object: creates the three windows in their fixed order and
// shows every error that leaves an event handler in an error box. While the
// program ends on a signal nobody may be at the screen: errors then go to
// standard error and the program's exit status tells of them.
class QuilletApp : public wxApp {
public:
    QuilletApp();
    ~QuilletApp() override;
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    TfrmGalmer* frmGalmer = nullptr;
    TfrmCullWin* frmCullWin = nullptr;
    Tinfobox* infobox = nullptr;

    // The application's title (the task-bar title, not the window caption).
    void SetTitle();
    // Builds the windows without showing them (tests use this too).
    void CreateWindows();

private:
    bool EndingOnSignal() const;

    std::unique_ptr<DirectoryLock> directoryLock_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
    bool quitAtStart_ = false;
    int failureStatus_ = 0;  // the exit status when an error came while ending on a signal
};

// Loads the compiled window descriptions (once per process).
void LoadWindowDescriptions();

// Shows the error being handled (call from inside a catch block).
void ShowCurrentError();

// Asks whether to go on although another program uses the session file in
// this directory; true to go on.
bool AskToGoOnBesideAnotherProgram();

wxDECLARE_APP(QuilletApp);
