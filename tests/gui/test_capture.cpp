// The capture window end to end: Process loads the item page from a loopback
// server, saves it, cuts title, subtitle and picture out of it and builds the
// script from them; a browser check in between is waited out; once the capture
// has ended, nothing the hidden window loads writes a field. List shows the
// seller's auctions and ignores them.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "capture/CaptureStatus.h"
#include "capture/Cullwindow.h"
#include "gallery/Galmer1.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

const char kItemPath[] = "/ws/eBayISAPI.dll?ViewItem&item=110022";

std::string ItemPage(const std::string& pictureHost)
{
    return "<html><body><table><tr><td>\r\n"
           "<h1 class=\"itemTitle\">Brass lamp &amp; shade</h1><b>Antique finish</b></td>"
           "<td align=\"right\">watch</td></tr></table>\r\n"
           "<a href=\"mailto:x\">Email to a friend</a>\r\n"
           "<img title=\"\" src=\"http://" + pictureHost + "/pics/lamp.jpg\" alt=\"\">\r\n"
           "</body></html>\r\n";
}

// An item page as the marketplace lays it out today: megabytes in real life,
// with the title block after the head's properties and scripts.
std::string TodaysItemPage(const std::string& pictureAddress)
{
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<title>Brass Oil Lamp &amp; Chimney | eBay</title>\n"
           "<meta property=\"og:title\" content=\"Brass Oil Lamp &amp; Chimney | eBay\">\n"
           "<meta property=\"og:image\" content=\"" + pictureAddress + "\">\n"
           "<script>window.items = [\"<h1>\", \"</div>\"];</script></head>\n"
           "<body><div class=\"x-item-title\"><h1 class=\"x-item-title__mainTitle\">"
           "<span class=\"ux-textspans ux-textspans--BOLD\">Brass Oil Lamp &amp; Chimney</span></h1>\n"
           "<div class=\"x-item-title__subTitle\"><span class=\"ux-textspans ux-textspans--SECONDARY\">"
           "Restored,&nbsp;working\n  wick</span></div></div>\n"
           "<div class=\"ux-image-carousel-item active\"><img src=\"http://other.example/c.jpg\"></div>"
           "</body></html>\n";
}

// The marketplace's browser check; `refresh` is what its meta refresh says, if anything.
std::string CheckPage(const std::string& title, const std::string& refresh = "")
{
    return "<html><head><title>" + title + "</title>" +
           (refresh.empty() ? "" : "<meta http-equiv=\"refresh\" content=\"" + refresh + "\">") +
           "</head><body><h1>Please verify yourself</h1><b>x</b></td>"
           "<td align=\"left\"><p>Checking your browser...</p></body></html>";
}

// Runs `step` every few milliseconds on the event loop, so also inside the
// capture's modal run, until it returns true. A modal run that outlasts the
// deadline is ended, so that a fault fails the test rather than hanging it.
class WhileRunning {
public:
    WhileRunning(TfrmCullWin* window, std::function<bool()> step,
                 std::chrono::seconds deadline = std::chrono::seconds(20))
        : window_(window), step_(std::move(step)), deadline_(std::chrono::steady_clock::now() + deadline)
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        timer_.Start(20);
    }
    bool Done() const { return done_; }
    bool TimedOut() const { return timedOut_; }

private:
    void Tick()
    {
        if (!done_ && step_()) done_ = true;
        if (std::chrono::steady_clock::now() > deadline_ && window_->IsShown()) {
            timedOut_ = true;
            window_->Close();
        }
    }

    TfrmCullWin* window_;
    std::function<bool()> step_;
    wxTimer timer_;
    bool done_ = false;
    bool timedOut_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { OpenWindows(server_.Host()); }
    void TearDown() override
    {
        if (main_) main_->Destroy();
        PumpFor(std::chrono::milliseconds(20));
    }

    void OpenWindows(const std::string& itemHost)
    {
        dir_.Write("ses2.ini",
                   server_.HostsSection(itemHost) + "[1]\nedtFtrdItmNmbr=110022\nedtEbayStoreName=lampseller\n");
        wxGetApp().CreateWindows();
        main_ = wxGetApp().frmGalmer;
        cull_ = wxGetApp().frmCullWin;
        main_->Show();
        main_->FormShow();
    }

    std::string Field(wxTextCtrl* field) const { return TfrmGalmer::Text(field); }
    std::string Caption() const { return std::string(cull_->GetTitle().utf8_str()); }
    std::string Status() const { return cull_->StatusText(); }
    std::vector<std::string> Fields() const
    {
        return {Field(main_->edtOverdTitle), Field(main_->edtOverdSbtle), Field(main_->edtPicURL)};
    }

    void TypeFields(const std::string& title, const std::string& subtitle, const std::string& picture)
    {
        main_->edtOverdTitle->ChangeValue(wxString::FromUTF8(title));
        main_->edtOverdSbtle->ChangeValue(wxString::FromUTF8(subtitle));
        main_->edtPicURL->ChangeValue(wxString::FromUTF8(picture));
    }

    ScratchDirectory dir_;
    LoopbackServer server_;
    TfrmGalmer* main_ = nullptr;
    TfrmCullWin* cull_ = nullptr;
};

TEST_F(CaptureTest, ProcessFetchesTitleSubtitleAndPictureFromTheItemPage)
{
    server_.Page(kItemPath, ItemPage("img.example"));
    main_->Process1Click();  // returns once the capture window has closed
    EXPECT_EQ(Field(main_->edtOverdTitle), "BRASS LAMP &AMP; SHADE");
    EXPECT_EQ(Field(main_->edtOverdSbtle), "ANTIQUE FINISH");
    EXPECT_EQ(Field(main_->edtPicURL), "http://img.example/pics/lamp.jpg");
    EXPECT_FALSE(cull_->IsShown());
    EXPECT_EQ(main_->cullMode, "getGalleryData");
    EXPECT_EQ(server_.Requests(kItemPath), 1);
    EXPECT_EQ(dir_.Read("cullwork.htm"), ItemPage("img.example"));

    const std::string preview = dir_.Read("previewWin.htm");
    EXPECT_NE(preview.find(">BRASS LAMP &AMP; SHADE</FONT>"), std::string::npos);
    EXPECT_NE(preview.find("ANTIQUE FINISH </FONT>"), std::string::npos);
    EXPECT_NE(preview.find("<IMG SRC=\"http://img.example/pics/lamp.jpg\""), std::string::npos);
    EXPECT_NE(preview.find("HREF=\"http://" + server_.Host() + kItemPath + "\" TARGET=\"t1\""), std::string::npos);
}

TEST_F(CaptureTest, APageInLatin1ArrivesCorrectlyUpperCased)
{
    server_.Page(kItemPath,
                 "<html><body><h1 class=\"itemTitle\">Caf\xE9 cr\xE8me</h1><b>d\xE9j\xE0 vu</b></td>"
                 "<td align=\"left\"></td></body></html>",
                 "text/html; charset=ISO-8859-1");
    main_->Process1Click();
    EXPECT_EQ(Field(main_->edtOverdTitle), "CAF\xC3\x89 CR\xC3\x88ME");
    EXPECT_EQ(Field(main_->edtOverdSbtle), "D\xC3\x89J\xC3\x80 VU");
}

TEST_F(CaptureTest, AMissingPageStillCapturesWhatTheRulesGive)
{
    main_->Process1Click();  // the server answers 404
    EXPECT_EQ(Field(main_->edtOverdTitle), "");
    EXPECT_EQ(Field(main_->edtOverdSbtle), "");
    EXPECT_EQ(Field(main_->edtPicURL), "http://" + server_.Host() + "/aw/pics/icon/iconPic_20x20.gif");
    EXPECT_FALSE(cull_->IsShown());
}

// An item server that resets every connection without a word: each capture
// says that the page could not be loaded and writes nothing; closing the
// window brings the main window back, time after time.
TEST_F(CaptureTest, ProcessGoesOnWhenTheItemServerResetsEveryConnection)
{
    for (auto behaviour : {MisbehavingServer::ResetAtOnce, MisbehavingServer::ResetAfterRequest}) {
        MisbehavingServer resetting(behaviour);
        main_->Destroy();
        OpenWindows(resetting.Host());
        for (int run = 0; run < 6; ++run) {
            main_->edtOverdTitle->ChangeValue("typed");
            std::string status;
            WhileRunning seller(cull_, [&] {
                if (!cull_->IsShown() || !Status().starts_with("The item page could not be loaded: ")) return false;
                status = Status();
                cull_->Close();
                return true;
            });
            main_->Process1Click();
            EXPECT_FALSE(seller.TimedOut()) << "capture " << run << " never ended";
            EXPECT_NE(status, "") << run;
            EXPECT_EQ(Field(main_->edtOverdTitle), "typed") << run;
            EXPECT_FALSE(cull_->IsShown());
            EXPECT_TRUE(main_->IsEnabled());
        }
        EXPECT_GT(resetting.Connections(), 0);
    }
}

TEST_F(CaptureTest, ListShowsTheSellersAuctionsAndIgnoresThem)
{
    const std::string listPath = "/ws/search/SaleSearch?sasl=lampseller";
    server_.Page(listPath, ItemPage("img.example"));
    main_->edtOverdTitle->ChangeValue("my title");
    main_->ShowListOfActiveZazozurs1Click();
    EXPECT_TRUE(cull_->IsShown());
    EXPECT_TRUE(WaitUntil([&] { return server_.Requests(listPath) == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return cull_->broCull->DocumentText().find("itemTitle") != std::string::npos; }));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Field(main_->edtOverdTitle), "my title");
    EXPECT_TRUE(cull_->IsShown());

    main_->edtEbayStoreName->ChangeValue("other");
    main_->ShowListOfActiveZazozurs1Click();  // only brought to the front
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(server_.Requests("/ws/search/SaleSearch?sasl=other"), 0);

    // A capture cannot run while the list is on screen; the script stays unfilled.
    MessageBoxes boxes;
    try {
        main_->Process1Click();
        ADD_FAILURE() << "Process ran although the list is shown";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Cannot make a visible window modal");
    }
    EXPECT_EQ(main_->cullMode, "getGalleryData");
    EXPECT_NE(main_->ScriptText().find("##GALTITLE"), std::string::npos);

    // Update rebuilds without the capture and leaves the list on screen.
    main_->Update1Click();
    EXPECT_EQ(main_->ScriptText().find("##GALTITLE"), std::string::npos);
    EXPECT_TRUE(cull_->IsShown());
}

TEST_F(CaptureTest, AnEmptySellerIdLoadsTheListAddressEndingInSasl)
{
    main_->edtEbayStoreName->ChangeValue("");
    main_->ShowListOfActiveZazozurs1Click();
    EXPECT_TRUE(WaitUntil([&] { return server_.Requests("/ws/search/SaleSearch?sasl=") == 1; }));
}

TEST_F(CaptureTest, ALaterLoadOfTheHiddenWindowWritesNoField)
{
    server_.Page(kItemPath, ItemPage("img.example"));
    main_->Process1Click();
    ASSERT_EQ(Field(main_->edtOverdSbtle), "ANTIQUE FINISH");
    server_.Page("/other", "<h1 class=\"itemTitle\">Second</h1><b>Two</b></td><td align=\"x\">");
    WebTools.NavigateTo(cull_->broCull, server_.Url("/other"));
    EXPECT_TRUE(WaitUntil([&] { return cull_->broCull->DocumentText().find("Second") != std::string::npos; }));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Field(main_->edtOverdTitle), "BRASS LAMP &AMP; SHADE");
    EXPECT_EQ(Field(main_->edtOverdSbtle), "ANTIQUE FINISH");
    EXPECT_FALSE(cull_->IsShown());
}

TEST_F(CaptureTest, APageThatRefreshesItselfDoesNotOverwriteWhatTheSellerTypesAfterwards)
{
    std::string page = ItemPage("img.example");
    page.insert(page.find("<body>"), "<head><meta http-equiv=\"refresh\" content=\"1\"></head>");
    server_.Page(kItemPath, page);
    main_->Process1Click();
    ASSERT_EQ(Field(main_->edtOverdTitle), "BRASS LAMP &AMP; SHADE");
    TypeFields("My own title", "My own subtitle", "http://img.example/mine.jpg");

    // Long enough for the refresh to have come (twice) had the pane kept loading.
    PumpFor(std::chrono::milliseconds(2500));
    EXPECT_EQ(Field(main_->edtOverdTitle), "My own title");
    EXPECT_EQ(Field(main_->edtOverdSbtle), "My own subtitle");
    EXPECT_EQ(Field(main_->edtPicURL), "http://img.example/mine.jpg");
}

TEST_F(CaptureTest, TodaysItemPageArrivesInThePagesOwnLetterCase)
{
    const std::string picture = server_.Url("/images/g/lamp/s-l500.jpg");
    server_.Page(kItemPath, TodaysItemPage(picture));
    main_->Process1Click();
    EXPECT_EQ(Field(main_->edtOverdTitle), "Brass Oil Lamp &amp; Chimney");
    EXPECT_EQ(Field(main_->edtOverdSbtle), "Restored, working wick");
    EXPECT_EQ(Field(main_->edtPicURL), picture);
    EXPECT_FALSE(cull_->IsShown());

    const std::string preview = dir_.Read("previewWin.htm");
    EXPECT_NE(preview.find(">Brass Oil Lamp &amp; Chimney</FONT>"), std::string::npos);
    EXPECT_NE(preview.find("Restored, working wick"), std::string::npos);
    EXPECT_NE(preview.find("<IMG SRC=\"" + picture + "\""), std::string::npos);
}

TEST_F(CaptureTest, ABrowserCheckThatMovesOnByItselfIsWaitedOut)
{
    // The check (known by its title) moves on to a second check page (known
    // by its address), which moves on to the item page, a second each.
    const std::string challenge = "/splashui/challenge?ap=1&ru=item110022";
    const std::string itemAfterCheck = std::string(kItemPath) + "&passed=1";
    server_.Page(kItemPath, CheckPage("Pardon Our Interruption...", "1;url=" + challenge));
    server_.Page(challenge, CheckPage("eBay", "1;url=" + itemAfterCheck));
    server_.Page(itemAfterCheck, TodaysItemPage(server_.Url("/images/lamp.jpg")));
    TypeFields("kept title", "kept subtitle", "http://img.example/kept.jpg");

    bool sawCheck = false, sawChallenge = false;
    std::vector<std::string> fieldsDuringCheck;
    WhileRunning observer(cull_, [&] {
        if (!cull_->IsShown() || Status() != cull::kBrowserCheckStatus) return false;
        if (server_.Requests(challenge) == 1) sawChallenge = true;
        else sawCheck = true;
        fieldsDuringCheck = {Field(main_->edtOverdTitle), Field(main_->edtOverdSbtle), Field(main_->edtPicURL)};
        return sawCheck && sawChallenge;
    });
    main_->Process1Click();

    EXPECT_FALSE(observer.TimedOut());
    EXPECT_TRUE(sawCheck);
    EXPECT_TRUE(sawChallenge);
    EXPECT_EQ(fieldsDuringCheck,
              (std::vector<std::string>{"kept title", "kept subtitle", "http://img.example/kept.jpg"}));
    EXPECT_EQ(Field(main_->edtOverdTitle), "Brass Oil Lamp &amp; Chimney");
    EXPECT_EQ(Field(main_->edtOverdSbtle), "Restored, working wick");
    EXPECT_EQ(Field(main_->edtPicURL), server_.Url("/images/lamp.jpg"));
    EXPECT_FALSE(cull_->IsShown());
    EXPECT_EQ(server_.Requests(itemAfterCheck), 1);
    EXPECT_NE(dir_.Read("previewWin.htm").find(">Brass Oil Lamp &amp; Chimney</FONT>"), std::string::npos);
}

TEST_F(CaptureTest, ABrowserCheckThatNeverMovesOnLeavesTheFieldsWhenClosed)
{
    server_.Page(kItemPath, CheckPage("Checking your browser before you access eBay"));
    TypeFields("kept title", "kept subtitle", "http://img.example/kept.jpg");

    // The seller reads the caption, waits a little and closes the window.
    std::optional<std::chrono::steady_clock::time_point> checkShown;
    WhileRunning seller(cull_, [&] {
        if (!cull_->IsShown() || Status() != cull::kBrowserCheckStatus) return false;
        if (!checkShown) checkShown = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - *checkShown < std::chrono::milliseconds(500)) return false;
        cull_->Close();
        return true;
    });
    main_->Process1Click();

    EXPECT_TRUE(seller.Done());
    EXPECT_FALSE(seller.TimedOut());
    EXPECT_FALSE(cull_->IsShown());
    EXPECT_EQ(Field(main_->edtOverdTitle), "kept title");
    EXPECT_EQ(Field(main_->edtOverdSbtle), "kept subtitle");
    EXPECT_EQ(Field(main_->edtPicURL), "http://img.example/kept.jpg");
    EXPECT_NE(dir_.Read("previewWin.htm").find(">kept title</FONT>"), std::string::npos);

    // The check gives way later, in the hidden window: the capture has been given up.
    server_.Page("/later", TodaysItemPage(server_.Url("/images/lamp.jpg")));
    WebTools.NavigateTo(cull_->broCull, server_.Url("/later"));
    EXPECT_TRUE(WaitUntil([&] { return server_.Requests("/later") == 1; }));
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(Field(main_->edtOverdTitle), "kept title");
    EXPECT_EQ(Field(main_->edtPicURL), "http://img.example/kept.jpg");

    // The next capture starts with an empty caption and captures again.
    server_.Page(kItemPath, ItemPage("img.example"));
    main_->Process1Click();
    EXPECT_EQ(Field(main_->edtOverdTitle), "BRASS LAMP &AMP; SHADE");
    EXPECT_EQ(Caption(), "");
    EXPECT_EQ(Status(), "");
}

TEST_F(CaptureTest, APictureAddressCannotCarryMarkupIntoTheScript)
{
    std::string page = ItemPage("img.example");
    const std::string clean = "src=\"http://img.example/pics/lamp.jpg\"";
    page.replace(page.find(clean), clean.size(), clean + "onerror=\"document.title='taken'\"");
    server_.Page(kItemPath, page);
    main_->Process1Click();
    EXPECT_EQ(Field(main_->edtPicURL), "http://img.example/pics/lamp.jpg");
    const std::string preview = dir_.Read("previewWin.htm");
    EXPECT_NE(preview.find("<IMG SRC=\"http://img.example/pics/lamp.jpg\" BORDER"), std::string::npos);
    EXPECT_EQ(preview.find("onerror"), std::string::npos);
}

TEST_F(CaptureTest, AnUnreadableWorkFileIsReportedAndNoFieldIsWritten)
{
    std::filesystem::create_directory(dir_.Path() / "cullwork.htm");  // can be neither written nor read
    server_.Page(kItemPath, ItemPage("img.example"));
    MessageBoxes boxes;
    main_->edtOverdTitle->ChangeValue("kept");
    main_->featuredLink = server_.Url(kItemPath);
    main_->cullMode = "getGalleryData";
    cull_->ShowModeless();
    ASSERT_TRUE(WaitUntil([&] { return !boxes.Seen().empty(); }));
    EXPECT_EQ(boxes.Seen()[0].message, "Cannot open file cullwork.htm");
    EXPECT_EQ(Field(main_->edtOverdTitle), "kept");
    EXPECT_TRUE(cull_->IsShown());
    cull_->Close();
}

// ---------------------------------------------------------------------------
// Item pages that are slow, broken or hostile, one after the other in the same
// windows, as a seller meets them.

const std::vector<std::string> kKept = {"kept title", "kept subtitle", "http://img.example/kept.jpg"};
constexpr const char* kCouldNotLoad = "The item page could not be loaded: ";

std::string ItemPath(const std::string& number)
{
    return "/ws/eBayISAPI.dll?ViewItem&item=" + number;
}

// Today's layout with `extra` at the end of the body.
std::string TodaysPageWith(const std::string& title, const std::string& extra, const std::string& picture)
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title>"
           "<meta property=\"og:image\" content=\"" + picture + "\"></head><body>"
           "<h1 class=\"x-item-title__mainTitle\">" + title + "</h1>"
           "<div class=\"x-item-title__subTitle\">Sub</div>" + extra + "</body></html>";
}

// A page that keeps a core busy in slices while it is seen (so it still
// answers the engine), spins for good once hidden, and never lets go of its
// web process once asked to leave.
const char kBusyScript[] =
    "<script>function spin() { var end = Date.now() + 40; while (Date.now() < end) {} setTimeout(spin, 0); }"
    "setTimeout(spin, 0); addEventListener('pagehide', function () { for (;;) {} });"
    "document.addEventListener('visibilitychange', function () { if (document.hidden) for (;;) {} });</script>";

enum class Ends { Captured, LoadFailed, BrowserCheck };

struct TroubleCase {
    std::string name;
    std::string number;                   // served at ItemPath(number) unless `serve` says otherwise
    std::function<void()> serve;          // sets up what the server answers
    Ends ends;
    std::vector<std::string> fields;      // Captured: title, subtitle, picture the main window shows after
    std::string savedPart;                // Captured: what cullwork.htm holds
    std::chrono::milliseconds timeLimit;
    std::function<void()> before = {};    // what the seller did just before
};

constexpr std::chrono::seconds kPatient(120);

TEST_F(CaptureTest, TroublesomeItemPagesAreCapturedOrReportedWithoutLosingTheFields)
{
    using namespace std::string_literals;
    MisbehavingServer silent(MisbehavingServer::Silent);
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/item";
    const std::string picture = server_.Url("/pics/p.jpg");
    const std::string nulPage = "<html><head><meta property=\"og:image\" content=\"" + picture + "?a\0b\">"
                                "</head><body><h1 class=\"x-item-title__mainTitle\">NUL\0TITLE\0END</h1>"
                                "<div class=\"x-item-title__subTitle\">Bad\xFF\xFE(x</div></body></html>"s;

    const TroubleCase cases[] = {
        {"a page with a picture and a frame that never answer", "201", [&] {
             server_.Page(ItemPath("201"), TodaysPageWith("Hanging lamp", "<img src=\"" + silent.Url("/part.jpg") +
                                                              "\"><iframe src=\"" + silent.Url("/frame") + "\"></iframe>",
                                                          picture));
         }, Ends::Captured, {"Hanging lamp", "Sub", picture}, "Hanging lamp", kPatient, {}},
        {"a server that never answers runs into the time limit", "202",
         [&] { server_.Redirect(ItemPath("202"), silent.Url("/never")); }, Ends::LoadFailed, kKept, "",
         std::chrono::seconds(3), {}},
        {"a refused connection", "203", [&] { server_.Redirect(ItemPath("203"), refused); }, Ends::LoadFailed, kKept, "", kPatient, {}},
        {"a redirect loop", "204", [&] { server_.Redirect(ItemPath("204"), ItemPath("204")); }, Ends::LoadFailed,
         kKept, "", kPatient, {}},
        {"a port the engine refuses to load", "205",
         [&] { server_.Redirect(ItemPath("205"), "http://127.0.0.1:25/item"); }, Ends::LoadFailed, kKept, "", kPatient, {}},
        {"a page that keeps a core busy", "206",
         [&] { server_.Page(ItemPath("206"), TodaysPageWith("Busy lamp", kBusyScript, picture)); }, Ends::Captured,
         {"Busy lamp", "Sub", picture}, "Busy lamp", kPatient, {}},
        {"Latin-1 without a declaration", "207", [&] {
             server_.Page(ItemPath("207"),
                          "<html><body><h1 class=\"itemTitle\">C\xC2" "ble caf\xE9</h1><b>d\xE9j\xE0</b></td>"
                          "<td align=\"left\"></td></body></html>",
                          "text/html");
         }, Ends::Captured, {"C\xC3\x82" "BLE CAF\xC3\x89", "D\xC3\x89J\xC3\x80", "http://" + server_.Host() +
                             "/aw/pics/icon/iconPic_20x20.gif"}, "C\xC3\x82" "ble caf\xC3\xA9", kPatient, {}},
        {"NULs and invalid bytes", "208", [&] { server_.Page(ItemPath("208"), nulPage); }, Ends::Captured,
         {"NULTITLEEND", "Bad\xEF\xBF\xBD\xEF\xBF\xBD(x", picture + "?a\xEF\xBF\xBD" "b"}, "Bad\xEF\xBF\xBD", kPatient, {}},
        {"a film titled like the browser check", "209", [&] {
             server_.Page(ItemPath("209"), TodaysPageWith("Pardon Our Interruption", "", picture));
         }, Ends::Captured, {"Pardon Our Interruption", "Sub", picture}, "Pardon Our Interruption", kPatient, {}},
        {"the browser check answered as 403", "210",
         [&] { server_.Page(ItemPath("210"), CheckPage("Pardon Our Interruption"), "text/html", 403); },
         Ends::BrowserCheck, kKept, "", kPatient, {}},
        {"an item page answered as 500 is a page", "211",
         [&] { server_.Page(ItemPath("211"), TodaysPageWith("Error lamp", "", picture), "text/html", 500); },
         Ends::Captured, {"Error lamp", "Sub", picture}, "Error lamp", kPatient, {}},
        {"a slow page given up, then another item", "212", [&] {
             server_.Page(ItemPath("212"), TodaysPageWith("Second lamp", "", picture));
         }, Ends::Captured, {"Second lamp", "Sub", picture}, "Second lamp", kPatient, [&] {
             // The seller gives up on a slow item once its server has the request, and picks another.
             server_.SlowPage(ItemPath("299"), TodaysPageWith("Slow lamp", "", picture), std::chrono::seconds(3));
             main_->edtFtrdItmNmbr->ChangeValue("299");
             WhileRunning seller(cull_, [&] {
                 if (server_.Requests(ItemPath("299")) == 0) return false;
                 cull_->Close();
                 return true;
             });
             main_->Process1Click();
             EXPECT_TRUE(seller.Done());
         }},
    };

    for (const TroubleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        c.serve();
        TypeFields(kKept[0], kKept[1], kKept[2]);
        dir_.Write("cullwork.htm", "");
        if (c.before) c.before();
        TypeFields(kKept[0], kKept[1], kKept[2]);
        main_->edtFtrdItmNmbr->ChangeValue(c.number);
        cull_->captureTimeLimit = c.timeLimit;

        // The seller waits for the window to say why it stays up, looks at
        // the pane and the fields, and closes it.
        std::string status;
        std::vector<std::string> fieldsWhileUp;
        bool paneBlankWhileLoading = true;
        WhileRunning seller(
            cull_,
            [&] {
                if (!cull_->IsShown()) return false;
                // Once the previous page has let go, nothing but this item's page shows.
                if (server_.Requests(ItemPath(c.number)) == 0 && !cull_->broCull->Stopping() &&
                    cull_->broCull->View() &&
                    cull_->broCull->View()->GetCurrentURL() != "about:blank" &&
                    !cull_->broCull->View()->GetCurrentURL().Contains(ItemPath(c.number)))
                    paneBlankWhileLoading = false;
                if (c.ends == Ends::Captured) return false;
                const bool said = c.ends == Ends::BrowserCheck ? Status() == cull::kBrowserCheckStatus
                                                               : Status().starts_with(kCouldNotLoad);
                if (!said) return false;
                status = Status();
                fieldsWhileUp = Fields();
                cull_->Close();
                return true;
            },
            std::chrono::seconds(90));
        main_->Process1Click();

        EXPECT_FALSE(seller.TimedOut());
        EXPECT_FALSE(cull_->IsShown());
        EXPECT_TRUE(paneBlankWhileLoading) << "the previous page showed while this one loaded";
        EXPECT_EQ(Fields(), c.fields);
        if (c.ends == Ends::Captured) {
            EXPECT_NE(dir_.Read("cullwork.htm").find(c.savedPart), std::string::npos) << dir_.Read("cullwork.htm");
        } else {
            EXPECT_EQ(fieldsWhileUp, kKept);
        }
        if (c.ends == Ends::LoadFailed) {
            EXPECT_GT(status.size(), std::string(kCouldNotLoad).size()) << status;
            EXPECT_EQ(dir_.Read("cullwork.htm"), "") << "the engine's error page was saved as the item page";
        }
        RecordProperty(c.number, std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - started)
                                                     .count()));
        if (c.timeLimit < kPatient) {
            EXPECT_EQ(status, std::string(kCouldNotLoad) + "it did not load within 3 seconds");
        }
    }
}

// ---------------------------------------------------------------------------
// A captured page does not go on running in the hidden window.

// CPU time (in clock ticks) the engine's web processes started by this
// program have used so far.
long WebProcessTicks()
{
    const pid_t self = getpid();
    auto statOf = [](const std::string& pid) {
        std::ifstream in("/proc/" + pid + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    };
    auto parentOf = [&](const std::string& pid) -> long {
        const std::string stat = statOf(pid);
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long parent = 0;
        fields >> state >> parent;
        return parent;
    };
    long ticks = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = statOf(pid);
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (stat.substr(open + 1, close - open - 1).rfind("WebKitWebProces", 0) != 0) continue;
        bool ours = false;
        for (long up = parentOf(pid), steps = 0; up > 1 && steps < 16; up = parentOf(std::to_string(up)), ++steps)
            if (up == self) ours = true;
        if (!ours) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string skip;
        for (int field = 3; field < 14; ++field) fields >> skip;  // state .. cmajflt
        long user = 0, system = 0;
        fields >> user >> system;
        ticks += user + system;
    }
    return ticks;
}

TEST_F(CaptureTest, ABusyPageStopsRunningOnceCaptured)
{
    const std::string picture = server_.Url("/pics/p.jpg");
    server_.Page(kItemPath, TodaysPageWith("Busy lamp", kBusyScript, picture));
    main_->Process1Click();
    ASSERT_EQ(Field(main_->edtOverdTitle), "Busy lamp");
    ASSERT_FALSE(cull_->IsShown());

    // The web processes come to rest: less than a fifth of a core over a
    // second. A page left running keeps one core busy and never gets there.
    const long perSecond = sysconf(_SC_CLK_TCK);
    bool atRest = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!atRest && std::chrono::steady_clock::now() < deadline) {
        const long before = WebProcessTicks();
        PumpFor(std::chrono::seconds(1));
        atRest = WebProcessTicks() - before < perSecond / 5;
    }
    EXPECT_TRUE(atRest) << "the captured page still runs";
}

// ---------------------------------------------------------------------------
// A capture run over several items: each item in turn, in one modal showing,
// without writing the main window's fields.

TEST_F(CaptureTest, ACaptureRunTakesEachItemInTurnAndCanBeCancelled)
{
    MisbehavingServer silent(MisbehavingServer::Silent);
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/item";
    const std::string picture = server_.Url("/pics/today.jpg");
    // Each page is held back until the window has said which item it loads.
    server_.HeldPage(ItemPath("301"), TodaysPageWith("Lamp of today", "", picture));
    server_.HeldPage(ItemPath("302"), ItemPage("img.example"));
    server_.HeldPage(ItemPath("303"), "<html><head><title>Sold</title></head><body>This item is gone</body></html>");
    server_.Redirect(ItemPath("304"), refused);
    server_.HeldPage(ItemPath("305"), TodaysPageWith("Last lamp", "", picture));
    server_.Redirect(ItemPath("306"), silent.Url("/never"));
    TypeFields(kKept[0], kKept[1], kKept[2]);

    std::vector<std::string> statuses;
    WhileRunning observer(cull_, [&] {
        if (!cull_->IsShown() || (!statuses.empty() && statuses.back() == Status())) return false;
        statuses.push_back(Status());
        const std::size_t colon = Status().rfind(": ");
        if (Status().starts_with("Item ") && colon != std::string::npos)
            server_.Release(ItemPath(Status().substr(colon + 2)));
        return false;
    }, std::chrono::seconds(90));
    const std::vector<cull::ItemOutcome> outcomes = cull_->CaptureItems({"301", "302", "303", "304", "305"});

    EXPECT_FALSE(observer.TimedOut());
    EXPECT_FALSE(cull_->IsShown());
    ASSERT_EQ(outcomes.size(), 5u);
    using Kind = cull::ItemOutcomeKind;
    const Kind kinds[] = {Kind::Captured, Kind::Captured, Kind::NothingFound, Kind::LoadFailed, Kind::Captured};
    const char* const numbers[] = {"301", "302", "303", "304", "305"};
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(numbers[i]);
        EXPECT_EQ(outcomes[i].number, numbers[i]);
        EXPECT_EQ(outcomes[i].kind, kinds[i]);
        EXPECT_EQ(outcomes[i].reason.empty(), kinds[i] == Kind::Captured) << outcomes[i].reason;
    }
    EXPECT_EQ(outcomes[0].item.title, "Lamp of today");
    EXPECT_EQ(outcomes[0].item.picture, picture);
    EXPECT_EQ(outcomes[1].item.title, "BRASS LAMP &AMP; SHADE");
    EXPECT_EQ(outcomes[1].item.picture, "http://img.example/pics/lamp.jpg");
    EXPECT_NE(outcomes[3].reason.find("the item page could not be loaded: "), std::string::npos);
    EXPECT_EQ(outcomes[4].item.title, "Last lamp");
    EXPECT_EQ(Fields(), kKept) << "a run wrote the main window's fields";
    // (The fourth item fails at once; its line may come and go between two looks.)
    for (const char* progress : {"Item 1 of 5: 301", "Item 2 of 5: 302", "Item 3 of 5: 303", "Item 5 of 5: 305"})
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), progress), statuses.end()) << progress;

    // The seller closes the window while the second item does not come: what
    // was found is kept, the rest is not reached, and no field changes.
    WhileRunning seller(cull_, [&] {
        if (!cull_->IsShown() || Status() != "Item 2 of 4: 306" || silent.Connections() == 0) return false;
        cull_->Close();
        return true;
    }, std::chrono::seconds(90));
    const std::vector<cull::ItemOutcome> cancelled = cull_->CaptureItems({"301", "306", "302", "305"});
    EXPECT_TRUE(seller.Done());
    ASSERT_EQ(cancelled.size(), 4u);
    EXPECT_EQ(cancelled[0].kind, Kind::Captured);
    EXPECT_EQ(cancelled[0].item.title, "Lamp of today");
    for (std::size_t i = 1; i < cancelled.size(); ++i) EXPECT_EQ(cancelled[i].kind, Kind::NotReached) << i;
    EXPECT_EQ(server_.Requests(ItemPath("302")), 1) << "an item after the cancel was loaded";
    EXPECT_EQ(Fields(), kKept);
    EXPECT_FALSE(cull_->IsShown());

    // The single capture works as before after a run.
    server_.Page(kItemPath, ItemPage("img.example"));
    main_->edtFtrdItmNmbr->ChangeValue("110022");
    main_->Process1Click();
    EXPECT_EQ(Field(main_->edtOverdTitle), "BRASS LAMP &AMP; SHADE");
}

// An item whose address redirects to a refused port fails, and the item after
// it is still taken from its own page: the failed load's late events (its
// error page, anything the pane does after it) never end the next capture.
// The pair runs many times over, with the good page served at once or held
// back until the failed load has long ended, so that the timings vary.
TEST_F(CaptureTest, AnItemAfterAFailedRedirectIsTakenFromItsOwnPage)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/item";
    const std::string picture = server_.Url("/pics/today.jpg");
    constexpr int kPairs = 8;
    std::vector<std::string> numbers;
    for (int pair = 0; pair < kPairs; ++pair) {
        const std::string failing = std::to_string(500 + 2 * pair), good = std::to_string(501 + 2 * pair);
        server_.Redirect(ItemPath(failing), refused);
        const std::string page = TodaysPageWith("Lamp " + good, "", picture);
        if (pair % 2 == 0) server_.Page(ItemPath(good), page);
        else server_.HeldPage(ItemPath(good), page);
        numbers.push_back(failing);
        numbers.push_back(good);
    }
    TypeFields(kKept[0], kKept[1], kKept[2]);

    // A held page is let go a while after the window has moved on to it.
    std::string releasedFor;
    auto movedOn = std::chrono::steady_clock::now();
    WhileRunning observer(cull_, [&] {
        const std::size_t colon = Status().rfind(": ");
        if (!cull_->IsShown() || !Status().starts_with("Item ") || colon == std::string::npos) return false;
        const std::string number = Status().substr(colon + 2);
        if (number != releasedFor) {
            releasedFor = number;
            movedOn = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - movedOn > std::chrono::milliseconds(300)) {
            server_.Release(ItemPath(number));
        }
        return false;
    }, std::chrono::seconds(120));
    const std::vector<cull::ItemOutcome> outcomes = cull_->CaptureItems(numbers);

    EXPECT_FALSE(observer.TimedOut());
    ASSERT_EQ(outcomes.size(), numbers.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(numbers[i]);
        EXPECT_EQ(outcomes[i].number, numbers[i]);
        if (i % 2 == 0) {
            EXPECT_EQ(outcomes[i].kind, cull::ItemOutcomeKind::LoadFailed);
            EXPECT_NE(outcomes[i].reason.find("the item page could not be loaded: "), std::string::npos)
                << outcomes[i].reason;
            EXPECT_EQ(outcomes[i].reason.find("turned away"), std::string::npos) << outcomes[i].reason;
            // Asked for again, it would be a load nobody wants, whose events run into the next item's.
            EXPECT_EQ(server_.Requests(ItemPath(numbers[i])), 1) << "the failed address was asked for again";
        } else {
            EXPECT_EQ(outcomes[i].kind, cull::ItemOutcomeKind::Captured) << outcomes[i].reason;
            EXPECT_EQ(outcomes[i].item.title, "Lamp " + numbers[i]);
            EXPECT_EQ(server_.Requests(ItemPath(numbers[i])), 1);
        }
    }
    EXPECT_EQ(Fields(), kKept);
}

// Process in the marketplace gallery captures the featured item and the four
// related ones in one run, whatever layout each page has, and builds the
// block from what the run found: a picture for every item that has one.
TEST_F(CaptureTest, ProcessInTheMarketplaceGalleryCapturesEveryItemAndShowsTheirPictures)
{
    const std::string picture = "https://i.ebayimg.com/images/g/a/s-l1600.jpg";
    const std::string afterCheck = ItemPath("404") + "&passed=1";
    server_.Page(ItemPath("401"), TodaysPageWith("Featured lamp", "", picture));
    server_.Page(ItemPath("402"), ItemPage("img.example"));
    server_.Page(ItemPath("403"), "<html><head><title>Sold</title></head><body>This item is gone</body></html>");
    server_.Page(ItemPath("404"), CheckPage("Pardon Our Interruption", "1;url=" + afterCheck));
    server_.Page(afterCheck, TodaysPageWith("Checked lamp", "", "https://i.ebayimg.com/images/g/c/s-l1600.jpg"));
    server_.Page(ItemPath("405"), TodaysPageWith("Pasted lamp", "", "https://i.ebayimg.com/images/g/p/s-l1600.jpg"));
    main_->MarketplaceGallery1Click();
    TfrmGalmer::SetText(main_->edtFtrdItmNmbr, "401");
    TfrmGalmer::SetText(main_->edtFtrdNmb1, "402");
    TfrmGalmer::SetText(main_->edtFtrdNmb2, " 403 ");
    TfrmGalmer::SetText(main_->edtFtrdNmb3, "404");
    TfrmGalmer::SetText(main_->edtFtrdNmb4, "https://www.ebay.de/itm/Lampe-aus-Messing/405?hash=x");
    TfrmGalmer::SetText(main_->edtFeat4Txt, "More lamps");
    TypeFields("typed title", "typed subtitle", "typed picture");

    main_->Process1Click();  // returns once the whole run has ended

    for (const char* number : {"401", "402", "403", "404", "405"})
        EXPECT_EQ(server_.Requests(ItemPath(number)), 1) << number;
    EXPECT_FALSE(cull_->IsShown());
    // The featured item's capture goes into the fields; the related items never write them.
    EXPECT_EQ(Fields(), (std::vector<std::string>{"Featured lamp", "Sub", picture}));
    const std::string block = main_->ScriptText();
    EXPECT_NE(block.find("src=\"https://i.ebayimg.com/images/g/a/s-l500.jpg\""), std::string::npos) << block;
    EXPECT_NE(block.find("src=\"https://img.example/pics/lamp.jpg\" alt=\"BRASS LAMP &amp; SHADE\""),
              std::string::npos) << block;
    EXPECT_NE(block.find("src=\"https://i.ebayimg.com/images/g/c/s-l500.jpg\" alt=\"Checked lamp\""),
              std::string::npos) << block;
    EXPECT_NE(block.find("src=\"https://i.ebayimg.com/images/g/p/s-l500.jpg\" alt=\"Pasted lamp\""),
              std::string::npos) << block;
    EXPECT_NE(block.find("href=\"https://www.ebay.com/itm/403\""), std::string::npos);  // a plain link
    EXPECT_EQ(block.find(server_.Host()), std::string::npos) << "a buyers' link leads to the capture's host";
    const std::string store = dir_.Read("items.ini");
    EXPECT_NE(store.find("403.Outcome=NothingFound\n"), std::string::npos) << store;
    EXPECT_NE(store.find("404.Title=Checked lamp\n"), std::string::npos) << store;
    // The buyers' view names the one item without a picture, and why.
    const std::vector<std::string> leftOut = main_->LeftOut();
    const auto about = [&](const std::string& start) {
        return std::count_if(leftOut.begin(), leftOut.end(), [&](const std::string& line) { return line.starts_with(start); });
    };
    EXPECT_EQ(about("Item "), 1);
    EXPECT_EQ(about("Item 403 has no picture: nothing was found in its page"), 1);

    // Update and the style commands build from the store: nothing is fetched again.
    main_->Update1Click();
    main_->MarketplaceGallery1Click();
    EXPECT_EQ(main_->ScriptText(), block);
    for (const char* number : {"401", "402", "403", "404", "405"})
        EXPECT_EQ(server_.Requests(ItemPath(number)), 1) << number;
}

}  // namespace
