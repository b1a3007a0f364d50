// The about window, the web links through the desktop's real "open", and the
// sponsor pane with its layout.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "gallery/Galmer1.h"
#include "info/Infobox.h"
#include "info/VersionText.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>

namespace {

class InfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.Write("ses2.ini", server_.HostsSection());
        wxGetApp().CreateWindows();
        main_ = wxGetApp().frmGalmer;
        main_->Show();
        main_->FormShow();
    }
    void TearDown() override
    {
        main_->Destroy();
        PumpFor(std::chrono::milliseconds(20));
    }

    // Runs a command and returns the address the browser was asked to open.
    std::string Opened(const std::function<void()>& command)
    {
        // opened.txt is cleared first so the wait sees only this command's address. If nothing is
        // recorded, the wait times out and the result is empty.
        std::remove((dir_.Path() / "opened.txt").c_str());
        command();
        std::string opened;
        WaitUntil([&] {
            opened = browser_.Opened();
            return !opened.empty();
        });
        // Only one trailing newline is dropped from the recorded address.
        if (!opened.empty() && opened.back() == '\n') opened.pop_back();
        return opened;
    }

    void Menu(const char* item)
    {
        // The menu event carries the XRC id of the item's name, which runs the item's handler as
        // choosing it would, without opening the menu.
        wxCommandEvent command(wxEVT_MENU, XRCID(item));
        main_->ProcessWindowEvent(command);
    }

    ScratchDirectory dir_;
    DesktopBrowserRecorder browser_{dir_};  // links handed to the desktop's browser
    LoopbackServer server_;
    TfrmGalmer* main_ = nullptr;
};

// Pairs of items share a page: Visit1 and NorvexBuyersClub2, AdvertiseFree1 and
// WrenfieldZazozursFreeService1.
TEST_F(InfoTest, EveryMenuLinkOpensItsPage)
{
    struct Case {
        const char* item;
        const char* path;
    };
    const Case cases[] = {
        {"Visit1", "/buyers-club/index.php"},
        {"NorvexBuyersClub2", "/buyers-club/index.php"},
        {"AdvertiseFree1", "/auctions/zazozur.php"},
        {"WrenfieldZazozursFreeService1", "/auctions/zazozur.php"},
        {"ProgramHelp1", "/galmer/help.htm"},
        {"QuickStart1", "/galmer/quikhelp.htm"},
        {"NorvexWebsite1", "/"},
        {"CustomScript1", "/galmer/customscript.htm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Opened([&] { Menu(c.item); }), "http://" + server_.Host() + c.path) << c.item;
}

TEST_F(InfoTest, ShiftInsertInAFieldVisitsTheBuyersClubInsteadOfPasting)
{
    main_->Raise();
    main_->edtFtrdItmNmbr->ChangeValue("110022");
    main_->edtFtrdItmNmbr->SetFocus();
    main_->edtFtrdItmNmbr->SetInsertionPointEnd();
    PumpFor(std::chrono::milliseconds(100));
    // The clipboard holds "pasted", so a real paste would change the field; the checks require the
    // field to stay 110022 and the buyers club page to open.
    wxTheClipboard->Open();
    wxTheClipboard->SetData(new wxTextDataObject("pasted"));
    wxTheClipboard->Close();
    const std::string opened = Opened([] {
        wxUIActionSimulator keyboard;
        keyboard.Char(WXK_INSERT, wxMOD_SHIFT);
    });
    EXPECT_EQ(opened, "http://" + server_.Host() + "/buyers-club/index.php");
    EXPECT_EQ(TfrmGalmer::Text(main_->edtFtrdItmNmbr), "110022");
}

TEST_F(InfoTest, TheButtonsOpenTheirPages)
{
    // The event names the button as its object and is processed by the button itself, so it
    // reaches the handlers just as a real click's event would.
    auto click = [](wxButton* button) {
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        button->ProcessWindowEvent(press);
    };
    const std::string base = "http://" + server_.Host();
    EXPECT_EQ(Opened([&] { click(main_->btnQuickStart); }), base + "/galmer/quikhelp.htm");
    EXPECT_EQ(Opened([&] { click(main_->spdWebLnk); }), base + "/galmer/customscript.htm");
    Tinfobox* about = wxGetApp().infobox;
    EXPECT_EQ(Opened([&] { click(about->spdWebLnk); }), base);  // no trailing "/"
    EXPECT_EQ(Opened([&] { click(about->SpeedButton1); }), base + "/dealer.htm");
}

TEST_F(InfoTest, TheAboutWindowShowsNameVersionAndDomain)
{
    Tinfobox* about = wxGetApp().infobox;
    EXPECT_EQ(about->ProductName->GetLabel(), "Zazozur Quillet Lite Zezuriro Gallery Builder ");
    // The test program carries no version note; the real program does.
    EXPECT_EQ(about->laVer->GetLabel(), "Unknown version");
    EXPECT_EQ(VersionTextOfFile(QUILLET_PROGRAM), "Version1.1.0.0");
    EXPECT_EQ(about->spdWebLnk->GetLabel(), "127.0.0.1");
    EXPECT_EQ(about->SpeedButton1->GetLabel(), "Dealer Inquiries");
    EXPECT_EQ(about->GetTitle(), "About");

    MessageBoxes boxes;
    // CallAfter runs EndModal once the modal loop handles events, so the modal About1Click returns
    // instead of waiting for a user.
    about->CallAfter([about] { about->EndModal(wxID_OK); });
    main_->About1Click();  // modal; returns when closed
    EXPECT_EQ(about->laVer->GetLabel(), "Unknown version");
    EXPECT_FALSE(about->IsShown());
}

TEST_F(InfoTest, TheSponsorPaneLoadsOnceAndKeepsItsWiderBounds)
{
    server_.Page("/galmer/customscript.htm", "<html><body><iframe src=\"/frame\"></iframe>sponsor</body></html>");
    server_.Page("/frame", "<html><body>framed</body></html>");
    // The window was shown before the page existed: load it again the way the first showing did.
    main_->broAds->Navigate(server_.Url("/galmer/customscript.htm"));
    ASSERT_TRUE(WaitUntil([&] { return main_->broAds->DocumentText().find("sponsor") != std::string::npos; }));
    // The pane fills the group box's client area (2, 15, 757, 112 inside the box
    // at 8, 440) and reaches 25 pixels further right, where the area clips it.
    const wxRect expected(0, 0, 757 + 25, 112);
    // The group box client area is at 10, 455 (the box at 8, 440 plus the 2, 15 offset).
    EXPECT_EQ(main_->broAds->GetParent()->GetRect(), wxRect(10, 455, 757, 112));
    EXPECT_EQ(main_->broAds->GetRect(), expected);
    // The window is resized to 700×600, 740×610 and 780×620, with FormResize after each; the pane
    // must keep its 782×112 rectangle every time.
    for (int i = 0; i < 3; ++i) {
        main_->SetSize(700 + 40 * i, 600 + 10 * i);
        main_->FormResize();
        PumpFor(std::chrono::milliseconds(50));
        EXPECT_EQ(main_->broAds->GetRect(), expected);
    }
}

}  // namespace
