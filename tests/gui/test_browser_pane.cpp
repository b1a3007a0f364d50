// The browser pane against a real engine and a real loopback web server.
#include "GuiTestSupport.h"

#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <fstream>

namespace {

// A pane in a window of its own, counting its notifications.
class PaneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(400, 300));
        pane_ = new TCppWebBrowser(frame_, "broTest");
        pane_->OnDownloadComplete = [this] { ++downloads_; };
        pane_->OnDocumentComplete = [this](const wxString&) { ++documents_; };
        if (ShowWindow()) frame_->Show();
    }
    void TearDown() override { frame_->Destroy(); }
    virtual bool ShowWindow() const { return true; }

    // Navigates and waits for the download-complete notification of that load.
    void Load(const std::string& address)
    {
        const int before = downloads_;
        WebTools.NavigateTo(pane_, address);
        ASSERT_TRUE(WaitUntil([&] { return downloads_ > before; })) << "no download-complete for " << address;
        PumpFor(std::chrono::milliseconds(300));  // room for a wrongly repeated notification
        EXPECT_EQ(downloads_, before + 1) << "download-complete raised more than once for " << address;
    }

    ScratchDirectory dir_;
    LoopbackServer server_;
    wxFrame* frame_ = nullptr;
    TCppWebBrowser* pane_ = nullptr;
    int downloads_ = 0;
    int documents_ = 0;
};

class HiddenPaneFixture : public PaneFixture {
protected:
    bool ShowWindow() const override { return false; }
};

const char kItemPage[] = "<html><head><title>Item</title></head><body><h1 class=\"itemTitle\">Brass lamp</h1></body></html>";

TEST_F(PaneFixture, LoadsAPageAndRaisesBothNotifications)
{
    server_.Page("/item", kItemPage);
    Load(server_.Url("/item"));
    EXPECT_GE(documents_, 1);
    EXPECT_EQ(server_.Requests("/item"), 1);
}

TEST_F(PaneFixture, SavesTheLoadedPageToARelativeNameInTheCurrentDirectory)
{
    server_.Page("/item", kItemPage);
    Load(server_.Url("/item"));
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm"), kItemPage);
}

TEST_F(PaneFixture, SavingTwiceLeavesOnlyTheSecondDocument)
{
    server_.Page("/first", std::string("<html><body>") + std::string(5000, 'x') + "</body></html>");
    server_.Page("/second", "<html><body>short</body></html>");
    Load(server_.Url("/first"));
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    Load(server_.Url("/second"));
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm"), "<html><body>short</body></html>");
}

TEST_F(PaneFixture, APageInAnotherCharacterSetIsSavedAsUtf8)
{
    server_.Page("/latin", "<html><body>Caf\xE9 cr\xE8me</body></html>", "text/html; charset=ISO-8859-1");
    Load(server_.Url("/latin"));
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm"), "<html><body>Caf\xC3\xA9 cr\xC3\xA8me</body></html>");
}

TEST_F(PaneFixture, A404StillRaisesDownloadCompleteAndSavesTheErrorBody)
{
    Load(server_.Url("/missing"));
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_NE(dir_.Read("cullwork.htm").find("Not Found"), std::string::npos);
}

TEST_F(PaneFixture, ARefusedConnectionStillRaisesDownloadCompleteOnce)
{
    Load("http://127.0.0.1:" + std::to_string(RefusingPort()) + "/item");
    // What is saved is the engine's own error page, never an older document.
    server_.Page("/item", kItemPage);
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm").find("itemTitle"), std::string::npos);
}

TEST_F(PaneFixture, ANavigationStartedWhileAFailedOneEndsStillArrives)
{
    // The failed load's error page and the new page race; the new page must
    // still become the document, whenever it was asked for.
    for (int delayMs : {0, 2, 5, 10, 20, 40, 80}) {
        const std::string path = "/page" + std::to_string(delayMs);
        server_.Page(path, "<html><body>" + path + "</body></html>");
        WebTools.NavigateTo(pane_, (dir_.Path() / "missing.htm").string());
        PumpFor(std::chrono::milliseconds(delayMs));
        WebTools.NavigateTo(pane_, server_.Url(path));
        EXPECT_TRUE(WaitUntil([&] { return pane_->DocumentText().find(path) != std::string::npos; },
                              std::chrono::seconds(10)))
            << "after " << delayMs << " ms the document is " << pane_->DocumentText();
    }
}

TEST_F(PaneFixture, TheLastOfNavigationsAskedForAtOnceIsTheDocument)
{
    server_.Page("/first", "<html><body>first</body></html>");
    server_.Page("/second", "<html><body>second</body></html>");
    server_.Page("/third", "<html><body>third</body></html>");
    WebTools.NavigateTo(pane_, server_.Url("/first"));  // the pane's very first address
    WebTools.NavigateTo(pane_, server_.Url("/second"));
    WebTools.NavigateTo(pane_, server_.Url("/third"));
    EXPECT_TRUE(WaitUntil([&] { return pane_->DocumentText().find("third") != std::string::npos; }))
        << pane_->DocumentText();
}

TEST_F(PaneFixture, SavingWithoutAnyDocumentLeavesTheFileAlone)
{
    dir_.Write("cullwork.htm", "earlier page");
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm"), "earlier page");
}

TEST_F(PaneFixture, AnAddressOf2998UnitsIsPassedWholeAnd2999IsNot)
{
    const std::string prefix = server_.Url("/long?q=");
    const std::string at = prefix + std::string(2998 - prefix.size(), 'a');
    server_.Page("/long", "<html><body>long</body></html>");
    Load(at);
    EXPECT_EQ(server_.Requests("/long?q=" + std::string(2998 - prefix.size(), 'a')), 1);

    Load(at + "a");
    EXPECT_EQ(server_.Requests("/long?q=" + std::string(2999 - prefix.size(), 'a')), 0);
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm").find("long"), std::string::npos);
}

TEST_F(PaneFixture, ALocalPathWithBlanksAndNonAsciiLoads)
{
    const auto folder = dir_.Path() / "my pages" / "Kl\xC3\xA9" "e";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "startup.htm") << "<html><body>local start page</body></html>";
    Load((folder / "startup.htm").string());
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm"), "<html><body>local start page</body></html>");
}

TEST_F(PaneFixture, AnExceptionFromAHandlerIsShownAndTheProgramCarriesOn)
{
    MessageBoxes boxes;
    pane_->OnDownloadComplete = [this] {
        ++downloads_;
        throw std::runtime_error("Cannot open file cullwork.htm");
    };
    server_.Page("/item", kItemPage);
    Load(server_.Url("/item"));
    ASSERT_TRUE(WaitUntil([&] { return !boxes.Seen().empty(); }));
    EXPECT_EQ(boxes.Seen().front().message, "Cannot open file cullwork.htm");
    Load(server_.Url("/item"));  // still working
}

TEST_F(HiddenPaneFixture, AHiddenWindowsPaneStillLoadsAndSaves)
{
    server_.Page("/item", kItemPage);
    Load(server_.Url("/item"));
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm"), kItemPage);
}

}  // namespace
