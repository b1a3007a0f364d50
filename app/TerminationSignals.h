#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C, a plain
// kill) end the program the way the main window's close box does, so the
// seller's fields are saved. A modal window on screen at that moment (the
// capture, a message box) is ended first, as its own close button would.
//
// The signal handler itself only notes the signal (the toolkit's handler wakes
// its event loop through a pipe); everything else runs from the event loop.
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

class TerminationSignals : public wxTimer {
public:
    // Catches the signals for `mainWindow` from now on.
    explicit TerminationSignals(wxTopLevelWindow* mainWindow);
    ~TerminationSignals() override;

    // A signal came: the program is ending on it.
    bool Ending() const { return ending_; }

private:
    static void OnSignal(int signal);
    void Notify() override;

    wxWeakRef<wxTopLevelWindow> main_;
    bool ending_ = false;
    bool inClose_ = false;  // the main window's close is under way (a box of its own may be up)
    bool closed_ = false;   // the close has run; the window goes when the loop is next idle
};
