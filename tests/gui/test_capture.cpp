// The capture window end to end: Process loads the item page from a loopback
// server, saves it, cuts title, subtitle and picture out of it and builds the
// script from them; a browser check in between is waited out; once the capture
// has ended, nothing the hidden window loads writes a field. List shows the
// seller's auctions and ignores them.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "capture/Cullwindow.h"
#include "gallery/Galmer1.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <optional>
#include <vector>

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
           "</head><body><h1 class=\"itemTitle\">Please verify yourself</h1><b>x</b></td>"
           "<td align=\"left\"><p>Checking your browser...</p></body></html>";
}

// Runs `step` every few milliseconds on the event loop, so also inside the
// capture's modal run, until it returns true. A modal run that outlasts the
// deadline is ended, so that a fault fails the test rather than hanging it.
class WhileRunning {
public:
    WhileRunning(TfrmCullWin* window, std::function<bool()> step) : window_(window), step_(std::move(step))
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
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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

TEST_F(CaptureTest, ARefusedConnectionStillEndsTheCapture)
{
    main_->Destroy();
    OpenWindows("127.0.0.1:" + std::to_string(RefusingPort()));
    main_->Process1Click();
    EXPECT_EQ(Field(main_->edtOverdTitle), "");
    EXPECT_EQ(Field(main_->edtPicURL), "http://" + server_.Host() + "/aw/pics/icon/iconPic_20x20.gif");
    EXPECT_FALSE(cull_->IsShown());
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
        if (!cull_->IsShown() || Caption() != TfrmCullWin::kBrowserCheckCaption) return false;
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
        if (!cull_->IsShown() || Caption() != TfrmCullWin::kBrowserCheckCaption) return false;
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

}  // namespace
