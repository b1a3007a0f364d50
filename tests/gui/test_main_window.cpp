// The main window as the seller meets it: fields from the session file, the
// start page and the sponsor page at first showing, the save at closing.
#include "GuiTestSupport.h"

#include "browser/CppWebBrowser.h"
#include "gallery/Galmer1.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <sys/stat.h>

namespace {

using namespace std::string_literals;

// The exact bytes the first closing writes when no session file exists: section [1], the key
// 1=test, each saved field with its default text and the checkbox as 0, all with LF endings;
// edtPicURL has no line, as it is never saved.
const char kFirstRunFile[] =
    "[1]\n"
    "1=test\n"
    "edtFtrdItmNmbr=Enter eBay Item Number\n"
    "edtOverdLink=Enter eBay Item Link\n"
    "edtOverdTitle=Enter eBay Item Title\n"
    "edtOverdSbtle=Enter eBay Item Subtitle\n"
    "edtFtrdNmb1=Enter eBay Item Link\n"
    "edtFtrdNmb2=Enter eBay Item Link\n"
    "edtFtrdNmb3=Enter eBay Item Link\n"
    "edtFtrdNmb4=Enter eBay Item Link\n"
    "edtEbayStoreName=Enter eBay Store Name\n"
    "edtFeat4Txt=Related Item\n"
    "edtEbayStoreLink=Enter eBay Store Link\n"
    "edtStrLinkTxt=Visit eBay Store\n"
    "cbAddMaxWindow=0\n";

// Each test makes its own TfrmGalmer through Open and closes it through CloseWindow; TearDown
// destroys the window only when a test left it open.
class MainWindowTest : public ::testing::Test {
protected:
    TfrmGalmer* Open()
    {
        window_ = new TfrmGalmer();
        window_->Show();
        window_->FormShow();
        return window_;
    }
    // Close runs the window's closing path, which the tests expect to write ses2.ini; the pointer
    // is cleared so TearDown does not destroy the window a second time, and the pump lets the
    // closing events finish before the file is read.
    void CloseWindow()
    {
        window_->Close();
        window_ = nullptr;
        PumpFor(std::chrono::milliseconds(50));
    }
    void TearDown() override
    {
        if (window_) window_->Destroy();
    }
    ScratchDirectory dir_;
    LoopbackServer server_;
    TfrmGalmer* window_ = nullptr;
};

// No session file is written first, so every field shows its default text, the gallery style is
// "5" and cullMode is empty.
TEST_F(MainWindowTest, FirstRunShowsTheDefaultTextsAndClosingWritesTheSessionFile)
{
    TfrmGalmer* w = Open();
    EXPECT_EQ(TfrmGalmer::Text(w->edtFtrdItmNmbr), "Enter eBay Item Number");
    EXPECT_EQ(TfrmGalmer::Text(w->edtOverdLink), "Enter eBay Item Link");
    EXPECT_EQ(TfrmGalmer::Text(w->edtOverdTitle), "Enter eBay Item Title");
    EXPECT_EQ(TfrmGalmer::Text(w->edtOverdSbtle), "Enter eBay Item Subtitle");
    EXPECT_EQ(TfrmGalmer::Text(w->edtPicURL), "Enter eBay Item Gallery Picture URL");
    EXPECT_EQ(TfrmGalmer::Text(w->edtFeat4Txt), "Related Item");
    EXPECT_EQ(TfrmGalmer::Text(w->edtStrLinkTxt), "Visit eBay Store");
    EXPECT_FALSE(w->cbAddMaxWindow->GetValue());
    EXPECT_EQ(w->galleryStyle, "5");
    EXPECT_EQ(w->cullMode, "");
    CloseWindow();
    EXPECT_EQ(dir_.Read("ses2.ini"), kFirstRunFile);
}

TEST_F(MainWindowTest, FieldsComeBackFromTheSessionFileAndAnEmptiedFieldStaysEmpty)
{
    // CRLF line endings and an upper-case key are given on purpose: EDTOVERDTITLE still fills
    // edtOverdTitle, and the subtitle, absent here, keeps its default.
    dir_.Write("ses2.ini", "[1]\r\n1=test\r\nedtFtrdItmNmbr=110022\r\nEDTOVERDTITLE=Brass lamp\r\n"
                           "edtFeat4Txt=More lamps\r\ncbAddMaxWindow=1\r\n");
    TfrmGalmer* w = Open();
    EXPECT_EQ(TfrmGalmer::Text(w->edtFtrdItmNmbr), "110022");
    EXPECT_EQ(TfrmGalmer::Text(w->edtOverdTitle), "Brass lamp");
    EXPECT_EQ(TfrmGalmer::Text(w->edtFeat4Txt), "More lamps");
    EXPECT_EQ(TfrmGalmer::Text(w->edtOverdSbtle), "Enter eBay Item Subtitle");
    EXPECT_TRUE(w->cbAddMaxWindow->GetValue());
    // An emptied field is saved as empty and comes back empty rather than reverting to its
    // default; the picture URL set next is dropped on the save.
    w->edtFeat4Txt->ChangeValue("");
    w->edtPicURL->ChangeValue("http://pics/1.jpg");
    CloseWindow();

    TfrmGalmer* again = Open();
    EXPECT_EQ(TfrmGalmer::Text(again->edtFeat4Txt), "");
    EXPECT_EQ(TfrmGalmer::Text(again->edtPicURL), "Enter eBay Item Gallery Picture URL");  // never saved
    EXPECT_EQ(dir_.Read("ses2.ini").find("edtPicURL"), std::string::npos);
}

TEST_F(MainWindowTest, FirstShowingShowsTheStartPageAndTheSponsorPage)
{
    dir_.Write("startup.htm", "<html><body>the start page</body></html>");
    dir_.Write("ses2.ini", server_.HostsSection());
    server_.Page("/galmer/customscript.htm", "<html><body>sponsor page</body></html>");
    TfrmGalmer* w = Open();
    EXPECT_TRUE(WaitUntil([&] { return w->broPrev->DocumentText().find("the start page") != std::string::npos; }));
    EXPECT_TRUE(WaitUntil([&] { return w->broAds->DocumentText().find("sponsor page") != std::string::npos; }));
    EXPECT_EQ(server_.Requests("/galmer/customscript.htm"), 1);
    EXPECT_EQ(wxWindow::FindFocus(), w->edtFtrdItmNmbr);
    // The pages load only at the first showing, so the request count for the sponsor page stays at
    // 1.
    w->FormShow();  // later showings load nothing
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(server_.Requests("/galmer/customscript.htm"), 1);
}

TEST_F(MainWindowTest, ARefusedSaveAtClosingIsReportedAndKeepsTheFile)
{
    const std::string before = "[1]\n1=test\nedtFtrdItmNmbr=42\n";
    dir_.Write("ses2.ini", before);
    // Mode 0444 makes the file read-only, so the save at closing fails; exactly one message box is
    // expected and the file keeps its old bytes.
    chmod((dir_.Path() / "ses2.ini").c_str(), 0444);
    MessageBoxes boxes;
    Open();
    CloseWindow();
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].message, "Unable to write to ./ses2.ini");
    EXPECT_EQ(dir_.Read("ses2.ini"), before);
}

TEST_F(MainWindowTest, ABrokenSessionFileOpensAndLosesNothingOnSave)
{
    // Garbage lines, a NUL, bytes that are not UTF-8 (as a Windows session file holds them)
    // and a line far over the read limit.
    const std::string head = "\x01\x02garbage\0line\n[1\n=novalue\n"s;
    // The head lines must come back unchanged at the very start of the saved file; the single
    // non-UTF-8 bytes in the title must come back as the multi-byte UTF-8 sequences given in the
    // expectation below.
    const std::string garbage = head +
                                "[1]\nedtOverdTitle=Caf\xE9 \x93lamp\x94\nedtFeat4Txt=" + std::string(5000, 'x') + "\n";
    dir_.Write("ses2.ini", garbage);
    TfrmGalmer* w = Open();
    EXPECT_EQ(TfrmGalmer::Text(w->edtOverdTitle), "Caf\xC3\xA9 \xE2\x80\x9Clamp\xE2\x80\x9D");
    // The 5000-character value is read as only its first 2047 characters.
    EXPECT_EQ(TfrmGalmer::Text(w->edtFeat4Txt), std::string(2047, 'x'));
    CloseWindow();
    const std::string saved = dir_.Read("ses2.ini");
    EXPECT_EQ(saved.rfind(head, 0), 0u);  // kept as it was
    EXPECT_NE(saved.find("edtOverdTitle=Caf\xC3\xA9 \xE2\x80\x9Clamp\xE2\x80\x9D\n"), std::string::npos);
    EXPECT_NE(saved.find("cbAddMaxWindow=0\n"), std::string::npos);
}

TEST_F(MainWindowTest, TheHostsSectionSurvivesEverySave)
{
    const std::string hosts = server_.HostsSection();
    dir_.Write("ses2.ini", hosts);
    Open();
    CloseWindow();
    // rfind with position 0 checks that the hosts section still begins the file after the save.
    EXPECT_EQ(dir_.Read("ses2.ini").rfind(hosts, 0), 0u) << dir_.Read("ses2.ini");
}

}  // namespace
