#include "app/TerminationSignals.h"

#include <wx/app.h>
#include <wx/dialog.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <csignal>

namespace {

// Each step waits this long for the windows ended by the step before to go.
constexpr int kStepMs = 50;

TerminationSignals* g_signals = nullptr;  // the one the signal handlers reach

// Native message boxes (wxMessageDialog on GTK) run their own loop in
// gtk_dialog_run, which only a response ends.
bool EndNativeModalBox()
{
#ifdef __WXGTK__
    bool ended = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(window) && gtk_window_get_modal(GTK_WINDOW(window))) {
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
            ended = true;
        }
    }
    g_list_free(windows);
    return ended;
#else
    return false;
#endif
}

// The program's own modal windows (the capture, the about box) are closed as
// their close box would; one that stays modal after that is ended outright.
bool EndModalDialog()
{
    static wxWindow* closedBefore = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (!dialog || !dialog->IsModal()) continue;
        if (dialog == closedBefore) {
            dialog->EndModal(wxID_CANCEL);
        } else {
            closedBefore = dialog;
            dialog->Close();
        }
        return true;
    }
    closedBefore = nullptr;
    return false;
}

}  // namespace

TerminationSignals::TerminationSignals(wxTopLevelWindow* mainWindow) : main_(mainWindow)
{
    g_signals = this;
#ifdef __UNIX__
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) wxTheApp->SetSignalHandler(signal, &TerminationSignals::OnSignal);
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef __UNIX__
    if (wxTheApp) {
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) wxTheApp->SetSignalHandler(signal, SIG_DFL);
    }
#endif
    g_signals = nullptr;
}

// Runs from the event loop, long after the signal handler returned. The work
// is done by the timer: a window closed from here could show a box, whose
// loop would hold this wake-up source up for as long as it lasts.
void TerminationSignals::OnSignal(int)
{
    if (!g_signals || g_signals->ending_) return;
    g_signals->ending_ = true;
    g_signals->StartOnce(1);
}

// One step: end the innermost modal window, or, when none is left, close the
// main window, once. The next step is set before the close, so that a box the
// close shows (a refused save) is ended in its turn. After the close the window
// is only waiting to be deleted: closing it again would save (and fail) again.
void TerminationSignals::Notify()
{
    if (!main_ || main_->IsBeingDeleted() || closed_) return;
    StartOnce(kStepMs);
    if (EndNativeModalBox() || EndModalDialog() || inClose_) return;
    inClose_ = true;
    main_->Close();
    inClose_ = false;
    closed_ = true;
}
