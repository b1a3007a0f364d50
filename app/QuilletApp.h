#pragma once
#include <wx/app.h>

#include <memory>

class TfrmGalmer;
class TerminationSignals;
class TfrmCullWin;
class Tinfobox;

// The application object: creates the three windows in their fixed order and
// shows every error that leaves an event handler in an error box.
class QuilletApp : public wxApp {
public:
    QuilletApp();
    ~QuilletApp() override;
    bool OnInit() override;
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
    std::unique_ptr<TerminationSignals> terminationSignals_;
};

// Loads the compiled window descriptions (once per process).
void LoadWindowDescriptions();

// Shows the error being handled (call from inside a catch block).
void ShowCurrentError();

wxDECLARE_APP(QuilletApp);
