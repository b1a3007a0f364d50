// The capture window end to end: Process loads the item page from a loopback
// server, saves it, cuts title, subtitle and picture out of it and builds the
// script from them; List shows the seller's auctions and ignores them.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "capture/Cullwindow.h"
#include "gallery/Galmer1.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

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

// An item server that resets every connection without a word: each capture
// still ends by its rules and the main window comes back, time after time.
TEST_F(CaptureTest, ProcessGoesOnWhenTheItemServerResetsEveryConnection)
{
    for (auto behaviour : {MisbehavingServer::ResetAtOnce, MisbehavingServer::ResetAfterRequest}) {
        MisbehavingServer resetting(behaviour);
        main_->Destroy();
        OpenWindows(resetting.Host());
        for (int run = 0; run < 6; ++run) {
            main_->edtOverdTitle->ChangeValue("typed");
            // A capture that never ends would hold the modal run for good.
            bool hung = false;
            wxTimer guard;
            guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                hung = true;
                cull_->Close();
            });
            guard.StartOnce(30000);
            main_->Process1Click();
            guard.Stop();
            EXPECT_FALSE(hung) << "capture " << run << " never ended";
            EXPECT_EQ(Field(main_->edtOverdTitle), "") << run;
            EXPECT_EQ(Field(main_->edtPicURL), "http://" + server_.Host() + "/aw/pics/icon/iconPic_20x20.gif") << run;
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

TEST_F(CaptureTest, EveryLaterDownloadOfTheHiddenWindowCapturesAgain)
{
    server_.Page(kItemPath, ItemPage("img.example"));
    main_->Process1Click();
    ASSERT_EQ(Field(main_->edtOverdSbtle), "ANTIQUE FINISH");
    server_.Page("/other", "<h1 class=\"itemTitle\">Second</h1><b>Two</b></td><td align=\"x\">");
    WebTools.NavigateTo(cull_->broCull, server_.Url("/other"));
    EXPECT_TRUE(WaitUntil([&] { return Field(main_->edtOverdTitle) == "SECOND"; }));
    EXPECT_EQ(Field(main_->edtOverdSbtle), "TWO");
    EXPECT_FALSE(cull_->IsShown());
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
