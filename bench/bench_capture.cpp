// Process with the capture on the real windows: from the Process button to
// the moment the capture window has closed with title, subtitle and picture
// address written into the main window (Process returns then). Beside it, in
// the same run and turn about, a capture run of five items through the same
// capture window, from its start to its outcomes; its goal is five single
// captures plus 100 ms. Each capture asks for another item number, so every
// one loads the page from the server. It runs once with an item page of the
// old layout and once with one of today's.
#include "BenchSupport.h"
#include "GuiBench.h"
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "capture/Cullwindow.h"
#include "gallery/Galmer1.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUps = 2;
constexpr int kIterations = 20;
constexpr double kTargetMs = 500;
constexpr std::size_t kRunItems = 5;
constexpr double kRunAllowanceMs = 100;  // beyond kRunItems single captures
constexpr long kFirstItem = 250123450000;
constexpr std::size_t kPageBytes = 100 * 1024;         // about the size of an item page of old
constexpr std::size_t kTodaysPageBytes = 3 * 1024 * 1024;  // today's run to megabytes
constexpr auto kTimeout = std::chrono::seconds(10);

// An item page of about kPageBytes: the title block early, the picture near the end.
std::string ItemPage(const std::string& pictureAddress)
{
    const std::string row =
        "<tr><td class=\"c\"><a href=\"/x?id=1\">Shipping and payment details</a></td>"
        "<td align=\"right\">Seller assumes all responsibility for this listing.</td></tr>\r\n";
    std::string page = "<html><head><title>Brass lamp</title></head><body><table>\r\n";
    for (int i = 0; i < 40; ++i) page += row;
    page += "<tr><td><h1 class=\"itemTitle\">Antique brass oil lamp &amp; chimney</h1>"
            "<b>Restored, working wick</b></td><td align=\"right\">Item number</td></tr>\r\n";
    while (page.size() < kPageBytes - 512) page += row;
    page += "<tr><td><a href=\"mailto:x\">Email to a friend</a></td></tr>\r\n"
            "<tr><td><img title=\"\" src=\"" + pictureAddress + "\" alt=\"\"></td></tr>\r\n";
    return page + "</table></body></html>\r\n";
}

// Today's layout: properties in the head, the title block early in the body,
// then megabytes of markup and a few large scripts of data, as the
// marketplace's pages hold them.
std::string TodaysItemPage(const std::string& pictureAddress)
{
    const std::string row = "<div class=\"ux-layout-section__row\"><span class=\"ux-textspans\">"
                            "Seller assumes all responsibility for this listing.</span></div>\n";
    const std::string entry = "{\"id\":\"x1\",\"html\":\"<span class=\\\"a\\\">a<b</span>\",\"n\":[1,2,3]},";
    std::string data = "<script>window.$data = [";
    while (data.size() < 128 * 1024) data += entry;
    data += "0];</script>\n";

    std::string page = "<!DOCTYPE html><html><head><title>Antique brass oil lamp | eBay</title>\n"
                       "<meta property=\"og:title\" content=\"Antique brass oil lamp &amp; chimney | eBay\">\n"
                       "<meta property=\"og:image\" content=\"" + pictureAddress + "\">\n" +
                       data + "</head><body><div class=\"x-item-title\"><h1 class=\"x-item-title__mainTitle\">"
                       "<span class=\"ux-textspans ux-textspans--BOLD\">Antique brass oil lamp &amp; chimney</span></h1>"
                       "<div class=\"x-item-title__subTitle\"><span class=\"ux-textspans\">Restored, working wick</span>"
                       "</div></div>\n";
    while (page.size() < kTodaysPageBytes) {
        for (int i = 0; i < 2000; ++i) page += row;
        page += data;
    }
    return page + "</body></html>\n";
}

struct Layout {
    const char* name;
    std::string page;
    std::string title, subtitle;
};

// Captures the next kRunItems item numbers in one run of the capture window;
// the time it took, or nothing (after saying why) when an item was not captured.
std::optional<double> TimeCaptureRun(TfrmCullWin& window, const LoopbackServer& server, const Layout& layout,
                                     const std::string& picture, long& item)
{
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < kRunItems; ++i) numbers.push_back(std::to_string(item++));
    const auto started = Clock::now();
    const std::vector<cull::ItemOutcome> outcomes = window.CaptureItems(numbers);
    const auto ended = Clock::now();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const bool captured = i < outcomes.size() && outcomes[i].kind == cull::ItemOutcomeKind::Captured &&
                              outcomes[i].item.title == layout.title && outcomes[i].item.picture == picture &&
                              server.Requests("/ws/eBayISAPI.dll?ViewItem&item=" + numbers[i]) == 1;
        if (!captured) {
            std::fprintf(stderr, "bench_capture: the run (%s) did not capture item %s: %s\n", layout.name,
                         numbers[i].c_str(), i < outcomes.size() ? outcomes[i].reason.c_str() : "no outcome");
            return std::nullopt;
        }
    }
    if (window.IsShown()) {
        std::fprintf(stderr, "bench_capture: the capture window stayed up after the run\n");
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(ended - started).count();
}

// "goal 5 x 120.3 ms + 100 ms = 701.5 ms: the run's median 640.2 ms meets it".
std::string RunGoalLine(const std::vector<double>& single, const std::vector<double>& run)
{
    const double goal = static_cast<double>(kRunItems) * Median(single) + kRunAllowanceMs;
    const double median = Median(run);
    char line[200];
    std::snprintf(line, sizeof line, "goal %zu x %.1f ms + %.0f ms = %.1f ms: the run's median %.1f ms %s it",
                  kRunItems, Median(single), kRunAllowanceMs, goal, median, median <= goal ? "meets" : "misses");
    return line;
}

std::string SessionFile(const LoopbackServer& server)
{
    return server.HostsSection() +
           "[1]\n"
           "edtFtrdNmb1=250123456001\nedtFtrdNmb2=250123456002\n"
           "edtFtrdNmb3=250123456003\nedtFtrdNmb4=250123456004\n"
           "edtEbayStoreName=lampseller\nedtFeat4Txt=More lamps\n"
           "edtEbayStoreLink=" + server.Url("/stores/lamp-shop") + "\nedtStrLinkTxt=Visit my store\n";
}

int Run()
{
    ScratchDirectory dir;
    LoopbackServer server;
    MessageBoxes boxes;  // any error box is answered at once and reported below
    const std::string picture = server.Url("/pics/lamp.gif");
    server.Page("/galmer/customscript.htm", "<html><body>Sponsors</body></html>");
    server.Page("/pics/lamp.gif", PixelGif(), "image/gif");
    dir.Write("startup.htm", ReadFile(QUILLET_STARTUP_PAGE));
    dir.Write("ses2.ini", SessionFile(server));

    wxGetApp().CreateWindows();
    TfrmGalmer* main = wxGetApp().frmGalmer;
    LoopUntil previewShown;
    const char* expected = "/startup.htm";
    main->broPrev->OnDocumentComplete = [&](const wxString& url) {
        if (url.EndsWith(expected)) previewShown.Done();
    };
    main->Show();
    main->FormShow();
    if (!previewShown.Run(kTimeout) || !WaitUntil([&] { return server.Requests("/galmer/customscript.htm") > 0; })) {
        std::fprintf(stderr, "bench_capture: the first showing did not finish loading\n");
        return 1;
    }
    expected = "/previewWin.htm";

    const Layout layouts[] = {
        {"old layout", ItemPage(picture), "ANTIQUE BRASS OIL LAMP &AMP; CHIMNEY", "RESTORED, WORKING WICK"},
        {"today's layout", TodaysItemPage(picture), "Antique brass oil lamp &amp; chimney", "Restored, working wick"},
    };
    long item = kFirstItem;
    for (const Layout& layout : layouts) {
        server.Page("/ws/eBayISAPI.dll", layout.page);  // every item number
        std::vector<double> samples, runSamples;
        for (int i = 0; i < kWarmUps + kIterations; ++i) {
            const std::string number = std::to_string(item++);
            TfrmGalmer::SetText(main->edtFtrdItmNmbr, number);
            for (wxTextCtrl* field : {main->edtOverdTitle, main->edtOverdSbtle, main->edtPicURL}) field->Clear();
            previewShown.Reset();

            wxCommandEvent press(wxEVT_BUTTON, main->btnPrcs->GetId());
            press.SetEventObject(main->btnPrcs);
            const auto pressed = Clock::now();
            main->btnPrcs->ProcessWindowEvent(press);  // returns once the capture window has closed
            const auto written = Clock::now();

            const bool captured = TfrmGalmer::Text(main->edtOverdTitle) == layout.title &&
                                  TfrmGalmer::Text(main->edtOverdSbtle) == layout.subtitle &&
                                  TfrmGalmer::Text(main->edtPicURL) == picture &&
                                  server.Requests("/ws/eBayISAPI.dll?ViewItem&item=" + number) == 1 &&
                                  !wxGetApp().frmCullWin->IsShown();
            if (!captured) {
                std::fprintf(stderr, "bench_capture: run %d (%s) did not capture item %s\n", i, layout.name,
                             number.c_str());
                return 1;
            }
            if (i >= kWarmUps) samples.push_back(std::chrono::duration<double, std::milli>(written - pressed).count());
            // Let the preview finish before the next press, untimed.
            if (!previewShown.Run(kTimeout)) {
                std::fprintf(stderr, "bench_capture: the preview did not show previewWin.htm\n");
                return 1;
            }
            PumpFor(std::chrono::milliseconds(20));

            const std::optional<double> run = TimeCaptureRun(*wxGetApp().frmCullWin, server, layout, picture, item);
            if (!run) return 1;
            if (i >= kWarmUps) runSamples.push_back(*run);
            PumpFor(std::chrono::milliseconds(20));
        }
        std::printf("Process with capture, press to fields written (%s, %d runs after %d warm-ups, item page %zu "
                    "bytes):\n  %s\n",
                    layout.name, kIterations, kWarmUps, layout.page.size(), TimingLine(samples, kTargetMs).c_str());
        std::printf("Capture run of %zu items, start to outcomes (%s, %d runs, in turn with the above):\n  %s\n  %s\n",
                    kRunItems, layout.name, kIterations,
                    TimingLine(runSamples, static_cast<double>(kRunItems) * Median(samples) + kRunAllowanceMs).c_str(),
                    RunGoalLine(samples, runSamples).c_str());
    }
    main->Destroy();
    PumpFor(std::chrono::milliseconds(20));

    if (!boxes.Seen().empty()) {
        std::fprintf(stderr, "bench_capture: error shown: %s\n", boxes.Seen().front().message.utf8_str().data());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunGuiBench(argc, argv, Run);
}
