// Update (Process without the capture) with the buyers' view open, on the real
// windows: from the command to the buyers' view having loaded the page that
// frames the new script, that is template, replacements, the description
// check, the framing page and the engine's load of it.
#include "BenchSupport.h"
#include "GuiBench.h"
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "gallery/BuyersView.h"
#include "gallery/Galmer1.h"

#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUps = 3;
constexpr int kIterations = 30;
constexpr double kTargetMs = 150;
constexpr auto kTimeout = std::chrono::seconds(10);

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
           "edtEbayStoreLink=http://stores.ebay.com/lamp-shop\nedtStrLinkTxt=Visit my store\n";
}

// One style: `iterations` rebuilds, each with a title of its own, timed until
// the buyers' view shows the page of that script.
bool Measure(TfrmGalmer* main, const char* style, std::vector<double>& samples)
{
    TfrmBuyersView* view = main->BuyersView();
    LoopUntil shown;
    Clock::time_point shownAt;
    view->OnPageShown = [&] {
        shownAt = Clock::now();
        shown.Done();
    };
    for (int i = 0; i < kWarmUps + kIterations; ++i) {
        shown.Reset();
        TfrmGalmer::SetText(main->edtOverdTitle, "BRASS LAMP NUMBER " + std::to_string(i));
        main->galleryStyle = style;
        wxCommandEvent update(wxEVT_MENU, XRCID("Update1"));
        update.SetEventObject(main);
        const auto pressed = Clock::now();
        main->ProcessWindowEvent(update);
        if (!shown.Run(kTimeout)) {
            std::fprintf(stderr, "bench_buyers_view: the buyers' view did not show the new script\n");
            return false;
        }
        if (view->ShownScript() != main->ScriptText() ||
            view->ShownScript().find("BRASS LAMP NUMBER " + std::to_string(i)) == std::string::npos) {
            std::fprintf(stderr, "bench_buyers_view: the buyers' view shows another script\n");
            return false;
        }
        if (i >= kWarmUps) samples.push_back(std::chrono::duration<double, std::milli>(shownAt - pressed).count());
        PumpFor(std::chrono::milliseconds(20));
    }
    view->OnPageShown = nullptr;
    return true;
}

int Run()
{
    ScratchDirectory dir;
    LoopbackServer server;
    MessageBoxes boxes;  // any error box is answered at once and reported below
    server.Page("/galmer/customscript.htm", "<html><body>Sponsors</body></html>");
    dir.Write("startup.htm", ReadFile(QUILLET_STARTUP_PAGE));
    dir.Write("ses2.ini", SessionFile(server));

    wxGetApp().CreateWindows();
    TfrmGalmer* main = wxGetApp().frmGalmer;
    main->Show();
    main->FormShow();
    main->MarketplaceGallery1Click();

    // The buyers' view opens once, as the seller would open it, before the timing.
    LoopUntil opened;
    main->PreviewAsBuyersSeeIt1Click();
    main->BuyersView()->OnPageShown = [&] { opened.Done(); };
    if (!opened.Run(kTimeout)) {
        std::fprintf(stderr, "bench_buyers_view: the buyers' view did not open\n");
        return 1;
    }

    struct Style {
        const char* code;
        const char* name;
        std::vector<double> samples;
    };
    Style styles[] = {{"6", "marketplace gallery", {}}, {"5", "one gallery, four grab", {}}};
    for (Style& style : styles)
        if (!Measure(main, style.code, style.samples)) return 1;
    main->Destroy();
    PumpFor(std::chrono::milliseconds(20));

    if (!boxes.Seen().empty()) {
        std::fprintf(stderr, "bench_buyers_view: error shown: %s\n", boxes.Seen().front().message.utf8_str().data());
        return 1;
    }
    for (const Style& style : styles)
        std::printf("Update to buyers' view showing the new script, style %s (%s; %d runs after %d warm-ups):\n  %s\n",
                    style.code, style.name, kIterations, kWarmUps, TimingLine(style.samples, kTargetMs).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunGuiBench(argc, argv, Run);
}
