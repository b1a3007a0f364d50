#include "GuiBench.h"

#include "BenchSupport.h"
#include "GuiTestSupport.h"
#include "app/QuilletApp.h"

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <cstdio>
#include <exception>

namespace {

// The application object without the program's windows: each benchmark makes them.
class BenchApp : public QuilletApp {
public:
    bool OnInit() override
    {
        SetTitle();
        return true;
    }
};

// A failed toolkit assertion is printed rather than asked about in a dialog
// no one would answer.
void PrintAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    std::fprintf(stderr, "wx assertion %s failed at %s:%d in %s: %s\n", cond.utf8_str().data(),
                 file.utf8_str().data(), line, func.utf8_str().data(), msg.utf8_str().data());
}

}  // namespace

QuilletApp& wxGetApp()
{
    return *static_cast<QuilletApp*>(wxApp::GetInstance());
}

int RunGuiBench(int argc, char** argv, const std::function<int()>& body)
{
    EnsureDisplay(argv);
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    wxSetAssertHandler(PrintAssertion);
    LoadWindowDescriptions();
    int result = 1;
    try {
        result = body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}

const std::string& PixelGif()
{
    static const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        43);
    return gif;
}

bool LoopUntil::Run(std::chrono::milliseconds timeout)
{
    if (done_) return true;
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) {
        if (wxEventLoopBase::GetActive() == &loop) loop.Exit();
    });
    timer.StartOnce(static_cast<int>(timeout.count()));
    loop_ = &loop;
    loop.Run();
    loop_ = nullptr;
    timer.Stop();
    return done_;
}

void LoopUntil::Done()
{
    done_ = true;
    // Only while this loop is the innermost one: a modal run inside it is left alone.
    if (loop_ && wxEventLoopBase::GetActive() == loop_) loop_->Exit();
}
