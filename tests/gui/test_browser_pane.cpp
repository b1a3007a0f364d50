// The browser pane against a real engine and a real loopback web server.
#include "GuiTestSupport.h"

#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <webkit2/webkit2.h>

#include <algorithm>
#include <fstream>

namespace {

// A pane in a window of its own, counting its notifications.
class PaneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(400, 300));
        frame_->SetSizer(new wxBoxSizer(wxVERTICAL));
        FreshPane();
        if (ShowWindow()) frame_->Show();
    }
    // Replaces the pane by a new one, which has no engine view until its first address.
    void FreshPane()
    {
        if (pane_) pane_->Destroy();
        pane_ = new TCppWebBrowser(frame_, "broTest");
        frame_->GetSizer()->Add(pane_, 1, wxEXPAND);
        frame_->Layout();
        pane_->OnDownloadComplete = [this] { ++downloads_; };
        pane_->OnDocumentComplete = [this](const wxString&) { ++documents_; };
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

    WebKitWebView* Engine() const { return WEBKIT_WEB_VIEW(pane_->View()->GetNativeBackend()); }
    std::string Refused() const { return "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/item"; }
    bool ShowsItemPage() const { return pane_->DocumentText().find("itemTitle") != std::string::npos; }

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

// A page of megabytes, still being read when it is stopped, and the next
// page asked for at once, as a capture does between two items: the stop's
// blank page can be reported after the next page was handed over, and must
// never stand in for it.
TEST_F(PaneFixture, APageAskedForRightAfterAStopIsTheDocument)
{
    std::string data = "<script>var d = [";
    while (data.size() < 128 * 1024) data += "{\"html\":\"<span class=\\\"a\\\">a<b</span>\"},";
    data += "0];</script>\n";
    std::string bulk;
    while (bulk.size() < 3 * 1024 * 1024) bulk += std::string(2000, ' ') + "<div>row</div>\n" + data;
    int round = 0;
    for (int delayMs : {0, 1, 2, 5, 10, 20, 40}) {
        const std::string before = "/before" + std::to_string(round), next = "/next" + std::to_string(round);
        const std::string picture = "/held" + std::to_string(round) + ".jpg";
        ++round;
        server_.HeldPage(picture, "");
        server_.Page(before, "<html><body><img src=\"" + picture + "\">" + before + bulk + "</body></html>");
        server_.Page(next, "<html><body>" + next + "</body></html>");
        Load(server_.Url(before));
        const int downloads = downloads_;
        pane_->StopPage();
        PumpFor(std::chrono::milliseconds(delayMs));
        const unsigned request = WebTools.NavigateTo(pane_, server_.Url(next));
        EXPECT_TRUE(WaitUntil([&] { return downloads_ > downloads && pane_->EndedLoad().request >= request; }))
            << "after " << delayMs << " ms";
        EXPECT_EQ(pane_->EndedLoad().address, server_.Url(next)) << "after " << delayMs << " ms";
        EXPECT_NE(pane_->DocumentText().find(next), std::string::npos) << "after " << delayMs << " ms";
        server_.Release(picture);
    }
}

// A redirect to a port the engine refuses fails, the capture says so, and the
// seller goes on at once: the pane is stopped and the next item asked for. A
// load still under way then (the failed address asked for again, or the
// stop's blank page) is cancelled by the next item, and the engine may report
// its start only after the next item was handed over: its end is not the next
// item's, whose own page must be the first end reported for it.
TEST_F(PaneFixture, ALoadCancelledByTheNextNavigationDoesNotEndIt)
{
    server_.Redirect("/to-restricted", "http://127.0.0.1:25/item");
    std::vector<PaneLoad> ended;
    pane_->OnDownloadComplete = [&] { ended.push_back(pane_->EndedLoad()); };
    const auto firstEndOf = [&](unsigned request) {
        return std::find_if(ended.begin(), ended.end(), [&](const PaneLoad& load) { return load.request >= request; });
    };
    for (int round = 0; round < 12; ++round) {
        const std::string next = "/after-stop" + std::to_string(round);
        server_.Page(next, "<html><body>" + next + "</body></html>");
        const unsigned failing = WebTools.NavigateTo(pane_, server_.Url("/to-restricted"));
        ASSERT_TRUE(WaitUntil([&] { return firstEndOf(failing) != ended.end(); })) << "round " << round;
        pane_->StopPage();
        PumpFor(std::chrono::milliseconds(round % 3));
        const unsigned request = WebTools.NavigateTo(pane_, server_.Url(next));
        ASSERT_TRUE(WaitUntil([&] { return firstEndOf(request) != ended.end(); })) << "round " << round;
        EXPECT_FALSE(firstEndOf(request)->failed) << "round " << round << ": " << firstEndOf(request)->error;
        EXPECT_EQ(firstEndOf(request)->address, server_.Url(next)) << "round " << round;
        PumpFor(std::chrono::milliseconds(100));
    }
    pane_->OnDownloadComplete = {};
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

// The document is what the page's bytes say: an empty body is an empty
// document, NUL bytes that are really in a page stay, and a body the engine
// does not show (it would download it) leaves a new pane's document empty.
TEST_F(PaneFixture, TheSavedDocumentHoldsExactlyThePagesBytes)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string body;
        const char* contentType;
        std::string saved;
    };
    const Case cases[] = {
        {"empty-html", "", "text/html; charset=utf-8", ""},
        {"empty-plain", "", "text/plain", ""},
        {"empty-octets", "", "application/octet-stream", ""},
        {"octets", "\x01\x02\0\xff"s, "application/octet-stream", ""},
        {"nul-in-html", "<html><body>a\0b\0</body></html>"s, "text/html; charset=utf-8",
         "<html><body>a\0b\0</body></html>"s},
    };
    for (const Case& c : cases) {
        FreshPane();
        const std::string path = std::string("/") + c.name;
        server_.Page(path, c.body, c.contentType);
        dir_.Write("cullwork.htm", "earlier page");
        Load(server_.Url(path));
        WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
        const std::string saved = dir_.Read("cullwork.htm");
        EXPECT_EQ(saved, c.saved) << c.name << ": " << testing::PrintToString(saved);
    }
}

// A load that gets no answer at all ends in one download-complete, on a
// view's first load and on every later one, however the connection fails.
TEST_F(PaneFixture, ALoadWithoutAnyResponseRaisesDownloadCompleteOnceEveryTime)
{
    MisbehavingServer atOnce(MisbehavingServer::ResetAtOnce);
    MisbehavingServer afterRequest(MisbehavingServer::ResetAfterRequest);
    server_.Page("/item", kItemPage);
    for (const std::string& address : {atOnce.Url("/item"), afterRequest.Url("/item"), Refused()}) {
        FreshPane();
        Load(address);  // the first load of a view created for it
        for (int i = 0; i < 8 && !HasFatalFailure(); ++i) {
            Load(server_.Url("/item"));
            Load(address);
            EXPECT_FALSE(ShowsItemPage()) << address << " left the earlier page as the document";
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(atOnce.Connections(), 0);
    EXPECT_GT(afterRequest.Connections(), 0);
}

// Stands for an engine that brings no error page after a failed load.
gboolean ShowNoErrorPage(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer)
{
    return TRUE;
}

TEST_F(PaneFixture, AFailedLoadThatBringsNoErrorPageStillRaisesDownloadComplete)
{
    server_.Page("/item", kItemPage);
    Load(server_.Url("/item"));
    g_signal_connect(Engine(), "load-failed", G_CALLBACK(ShowNoErrorPage), nullptr);
    Load(Refused());
    EXPECT_EQ(pane_->DocumentText(), "") << "a failed load without an error page has no document";
    Load(server_.Url("/item"));
    EXPECT_TRUE(ShowsItemPage());
}

// The engine's web process ending while a load waits for its server: the
// load ends in one download-complete and the next navigation works.
TEST_F(PaneFixture, TheEngineProcessEndingDuringALoadEndsItAndTheNextLoadWorks)
{
    MisbehavingServer silent(MisbehavingServer::Silent);
    server_.Page("/item", kItemPage);
    for (bool firstLoad : {true, false}) {
        FreshPane();
        if (!firstLoad) Load(server_.Url("/item"));
        const int before = downloads_;
        const int connections = silent.Connections();
        WebTools.NavigateTo(pane_, silent.Url("/slow"));
        ASSERT_TRUE(WaitUntil([&] { return silent.Connections() > connections; }));
        webkit_web_view_terminate_web_process(Engine());
        EXPECT_TRUE(WaitUntil([&] { return downloads_ > before; })) << "first load: " << firstLoad;
        PumpFor(std::chrono::milliseconds(500));
        EXPECT_EQ(downloads_, before + 1) << "first load: " << firstLoad;
        EXPECT_FALSE(ShowsItemPage());
        Load(server_.Url("/item"));
        EXPECT_TRUE(ShowsItemPage()) << "first load: " << firstLoad;
    }
}

// A navigation the engine drops without starting it (here turned away by the
// view's own navigating event) still ends in its download-complete.
TEST_F(PaneFixture, ANavigationTheEngineDropsSilentlyStillEnds)
{
    server_.Page("/item", kItemPage);
    server_.Page("/other", "<html><body>other</body></html>");
    Load(server_.Url("/item"));
    auto turnAway = [](wxWebViewEvent& event) { event.Veto(); };
    pane_->View()->Bind(wxEVT_WEBVIEW_NAVIGATING, turnAway);
    Load(server_.Url("/other"));
    EXPECT_EQ(server_.Requests("/other"), 0);
    pane_->View()->Unbind(wxEVT_WEBVIEW_NAVIGATING, turnAway);
    Load(server_.Url("/other"));
    EXPECT_EQ(pane_->DocumentText(), "<html><body>other</body></html>");
}

// Ends the engine's web process as soon as a load has finished, before the
// pane has read the page.
void EndEngineOnFinish(WebKitWebView* web, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_FINISHED) webkit_web_view_terminate_web_process(web);
}

TEST_F(PaneFixture, APageThatCannotBeReadAfterItsLoadStillRaisesDownloadComplete)
{
    server_.Page("/item", kItemPage);
    server_.Page("/other", "<html><body>other</body></html>");
    Load(server_.Url("/item"));
    const gulong ending = g_signal_connect(Engine(), "load-changed", G_CALLBACK(EndEngineOnFinish), nullptr);
    Load(server_.Url("/other"));
    EXPECT_FALSE(ShowsItemPage());
    g_signal_handler_disconnect(Engine(), ending);
    Load(server_.Url("/item"));
    EXPECT_TRUE(ShowsItemPage());
}

// A page that keeps its engine busy for good once it has loaded: nothing can
// be read from it, and its download-complete still comes, with no document.
TEST_F(PaneFixture, APageWhoseEngineStopsAnsweringStillRaisesDownloadComplete)
{
    server_.Page("/item", kItemPage);
    server_.Page("/spin", "<html><body onload=\"setTimeout(function () { for (;;) {} }, 0)\">spin</body></html>");
    Load(server_.Url("/item"));
    Load(server_.Url("/spin"));
    EXPECT_EQ(pane_->DocumentText(), "");
    webkit_web_view_terminate_web_process(Engine());  // the only way to stop that page
    Load(server_.Url("/item"));
    EXPECT_TRUE(ShowsItemPage());
}

TEST_F(HiddenPaneFixture, AHiddenWindowsPaneStillLoadsAndSaves)
{
    server_.Page("/item", kItemPage);
    Load(server_.Url("/item"));
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm"), kItemPage);
}

}  // namespace
