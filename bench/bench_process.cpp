// Update (Process without the capture) on the real main window: from the
// command to the preview pane's document-complete for previewWin.htm, that is
// template, replacements, preview file written and the page shown.
#include "BenchSupport.h"
#include "GuiBench.h"
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "gallery/Galmer1.h"

#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Warm-up runs are timed but left out of the samples. The target is only reported, and the timeout
// bounds each single wait for a page.
constexpr int kWarmUps = 3;
constexpr int kIterations = 30;
constexpr double kTargetMs = 150;
constexpr auto kTimeout = std::chrono::seconds(10);

// Builds the session file contents: the server's hosts section followed by section [1] with the
// seller fields. The store link points at the loopback server.
std::string SessionFile(const LoopbackServer& server)
{
    return server.HostsSection() +
           "[1]\n"
           "edtFtrdItmNmbr=250123456789\n"
           "edtOverdTitle=ANTIQUE BRASS OIL LAMP WITH ORIGINAL GLASS CHIMNEY\n"
           "edtOverdSbtle=RESTORED, WORKING WICK, SHIPS INSURED\n"
           "edtFtrdNmb1=250123456001\nedtFtrdNmb2=250123456002\n"
           "edtFtrdNmb3=250123456003\nedtFtrdNmb4=250123456004\n"
           "edtEbayStoreName=lampseller\nedtFeat4Txt=More lamps\n"
           "edtEbayStoreLink=" + server.Url("/stores/lamp-shop") + "\nedtStrLinkTxt=Visit my store\n"
           "cbAddMaxWindow=1\n";
}

bool EndsWith(const wxString& text, const char* suffix)
{
    return text.EndsWith(suffix);
}

int Run()
{
    ScratchDirectory dir;
    LoopbackServer server;
    MessageBoxes boxes;  // any error box is answered at once and reported below
    server.Page("/galmer/customscript.htm", "<html><body>Sponsors</body></html>");
    server.Page("/pics/lamp.gif", PixelGif(), "image/gif");
    dir.Write("startup.htm", ReadFile(QUILLET_STARTUP_PAGE));
    dir.Write("ses2.ini", SessionFile(server));

    wxGetApp().CreateWindows();
    TfrmGalmer* main = wxGetApp().frmGalmer;
    LoopUntil previewShown;
    Clock::time_point shownAt;
    // The callback reads this pointer on every document-complete. It first waits for the startup
    // page and is switched to previewWin.htm only after that page has finished.
    const char* expected = "/startup.htm";
    main->broPrev->OnDocumentComplete = [&](const wxString& url) {
        if (!EndsWith(url, expected)) return;
        shownAt = Clock::now();
        previewShown.Done();
    };
    main->Show();
    main->FormShow();
    // The first showing counts as loaded only once the startup page completed and the sponsor page
    // was requested.
    if (!previewShown.Run(kTimeout) || !WaitUntil([&] { return server.Requests("/galmer/customscript.htm") > 0; })) {
        std::fprintf(stderr, "bench_process: the first showing did not finish loading\n");
        return 1;
    }
    TfrmGalmer::SetText(main->edtPicURL, server.Url("/pics/lamp.gif"));
    expected = "/previewWin.htm";

    std::vector<double> samples;
    for (int i = 0; i < kWarmUps + kIterations; ++i) {
        // Cleared before each command, so a completion from the previous run cannot end this wait.
        previewShown.Reset();
        wxCommandEvent update(wxEVT_MENU, XRCID("Update1"));
        update.SetEventObject(main);
        // The start is taken just before dispatch, and the end is stamped inside the callback.
        // Each sample therefore spans the handling of the command through to the preview's
        // document-complete.
        const auto pressed = Clock::now();
        main->ProcessWindowEvent(update);
        if (!previewShown.Run(kTimeout)) {
            std::fprintf(stderr, "bench_process: the preview did not show previewWin.htm\n");
            return 1;
        }
        if (i >= kWarmUps) samples.push_back(std::chrono::duration<double, std::milli>(shownAt - pressed).count());
        PumpFor(std::chrono::milliseconds(20));
    }
    // Read before Destroy, since the window is gone afterwards.
    const std::size_t scriptBytes = main->ScriptText().size();
    main->Destroy();
    PumpFor(std::chrono::milliseconds(20));

    // Checked only after the runs. Any error box that appeared fails the bench, even when every
    // timing passed.
    if (!boxes.Seen().empty()) {
        std::fprintf(stderr, "bench_process: error shown: %s\n", boxes.Seen().front().message.utf8_str().data());
        return 1;
    }
    // Confirms that the title from the session file reached the preview file, so a fast but empty
    // update cannot pass.
    if (dir.Read("previewWin.htm").find("ANTIQUE BRASS OIL LAMP") == std::string::npos) {
        std::fprintf(stderr, "bench_process: previewWin.htm lacks the title\n");
        return 1;
    }
    std::printf("Update to preview shown (%d runs after %d warm-ups, script %zu bytes):\n  %s\n", kIterations,
                kWarmUps, scriptBytes, TimingLine(samples, kTargetMs).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunGuiBench(argc, argv, Run);
}
