// Links that ask for a new window, clicked with the real mouse: their address
// goes to the desktop's browser (a recorder stands in for it), the pane stays
// on its page and goes on loading whatever it is sent next. A link without a
// target loads in the pane.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "gallery/Galmer1.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Runs a shell command and returns its exit status.
int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// The centre of the element matching `selector`, in the view's client
// coordinates (the page is not zoomed, so CSS pixels are screen pixels); the
// element must be the one found at that point, so that a click there hits it.
wxPoint CentreOf(TCppWebBrowser* pane, const std::string& selector)
{
    wxString result;
    pane->View()->RunScript("(function() { var e = document.querySelector('" + selector +
                                "'); var r = e.getBoundingClientRect();"
                                " var x = Math.round(r.left + r.width / 2), y = Math.round(r.top + r.height / 2);"
                                " var hit = document.elementFromPoint(x, y);"
                                " return (e === hit || e.contains(hit)) ? x + ',' + y : 'hidden'; })()",
                            &result);
    long x = -1, y = -1;
    if (!result.BeforeFirst(',').ToLong(&x) || !result.AfterFirst(',').ToLong(&y)) return wxPoint(-1, -1);
    return wxPoint(static_cast<int>(x), static_cast<int>(y));
}

// A real click of the left mouse button on the element matching `selector`.
::testing::AssertionResult ClickOn(TCppWebBrowser* pane, const std::string& selector)
{
    const wxPoint inView = CentreOf(pane, selector);
    if (inView.x < 0) return ::testing::AssertionFailure() << selector << " cannot be clicked";
    const wxPoint onScreen = pane->View()->ClientToScreen(inView);
    // (No --sync: it waits for ever when the pointer already stands there.)
    if (Shell("timeout 20 xdotool mousemove " + std::to_string(onScreen.x) + " " + std::to_string(onScreen.y) +
              " click 1") != 0)
        return ::testing::AssertionFailure() << "xdotool failed";
    return ::testing::AssertionSuccess();
}

// A pane alone in a window, counting its download-complete notifications.
class PaneLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(50, 50), wxSize(500, 400));
        pane_ = new TCppWebBrowser(frame_, "broTest");
        pane_->OnDownloadComplete = [this] { ++downloads_; };
        frame_->Show();
        server_.Page("/links", LinksPage());
        server_.Page("/next", "<html><body>next page</body></html>");
        Load(server_.Url("/links"));
    }
    void TearDown() override { frame_->Destroy(); }

    std::string LinksPage() const
    {
        auto link = [](const char* id, const std::string& href, const char* target) {
            return std::string("<p><a id=\"") + id + "\" href=\"" + href + "\"" +
                   (*target ? std::string(" target=\"") + target + "\"" : std::string()) + ">" + id + "</a></p>";
        };
        return "<html><body style=\"font-size: 20px\">" + link("named", server_.Url("/next?named"), "t1") +
               link("blank", server_.Url("/next?blank"), "_blank") +
               link("plain", server_.Url("/next"), "") + link("local", "file:///etc/hostname", "t5") +
               "<p><button id=\"opener\" onclick=\"window.open('" + server_.Url("/next?opened") +
               "')\">opener</button></p></body></html>";
    }

    // Navigates and waits for the download-complete notification of that load.
    void Load(const std::string& address)
    {
        const int before = downloads_;
        WebTools.NavigateTo(pane_, address);
        ASSERT_TRUE(WaitUntil([&] { return downloads_ > before; })) << "no download-complete for " << address;
    }

    std::string CurrentAddress() const { return std::string(pane_->View()->GetCurrentURL().utf8_str()); }

    ScratchDirectory dir_;
    DesktopBrowserRecorder browser_{dir_};
    LoopbackServer server_;
    wxFrame* frame_ = nullptr;
    TCppWebBrowser* pane_ = nullptr;
    int downloads_ = 0;
};

TEST_F(PaneLinksTest, ALinkAskingForANewWindowOpensInTheDesktopBrowserAndThePaneStays)
{
    struct Case {
        const char* selector;
        const char* query;
    };
    const Case cases[] = {{"#named", "named"}, {"#blank", "blank"}, {"#opener", "opened"}};
    std::string expected;
    std::size_t clicks = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(ClickOn(pane_, c.selector));
        expected += server_.Url(std::string("/next?") + c.query) + "\n";
        EXPECT_EQ(browser_.WaitForOpened(++clicks), expected) << c.selector;
        EXPECT_EQ(CurrentAddress(), server_.Url("/links")) << c.selector;
        EXPECT_EQ(server_.Requests(std::string("/next?") + c.query), 0) << c.selector << " was loaded by the engine";
    }
    EXPECT_NE(pane_->DocumentText().find("opener"), std::string::npos);

    // The pane's next navigation is not swallowed by the requests before it.
    const int before = downloads_;
    Load(server_.Url("/next"));
    EXPECT_EQ(pane_->DocumentText(), "<html><body>next page</body></html>");
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(downloads_, before + 1);
}

TEST_F(PaneLinksTest, ALinkWithoutTargetLoadsInThePane)
{
    const int before = downloads_;
    ASSERT_TRUE(ClickOn(pane_, "#plain"));
    ASSERT_TRUE(WaitUntil([&] { return downloads_ > before; }));
    EXPECT_EQ(CurrentAddress(), server_.Url("/next"));
    EXPECT_EQ(pane_->DocumentText(), "<html><body>next page</body></html>");
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(browser_.Opened(), "");
}

TEST_F(PaneLinksTest, OnlyWebAddressesGoToTheDesktop)
{
    // A local page (as the preview is) whose link to another local page asks for a window.
    dir_.Write("local.htm", "<html><body style=\"font-size: 20px\"><p><a id=\"local\" href=\"other.htm\" "
                            "target=\"t5\">local</a></p><p><a id=\"web\" href=\"" +
                                server_.Url("/next?web") + "\" target=\"t1\">web</a></p></body></html>");
    dir_.Write("other.htm", "<html><body>other</body></html>");
    Load((dir_.Path() / "local.htm").string());
    ASSERT_TRUE(ClickOn(pane_, "#local"));  // a file address is dropped ...
    ASSERT_TRUE(ClickOn(pane_, "#web"));    // ... a web address, clicked after it, goes
    EXPECT_EQ(browser_.WaitForOpened(1), server_.Url("/next?web") + "\n");
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(browser_.Opened(), server_.Url("/next?web") + "\n");
    EXPECT_NE(pane_->DocumentText().find("local"), std::string::npos);
}

TEST_F(PaneLinksTest, APageOpeningWindowsByItselfOpensNothing)
{
    // Without a click: a window opened by the page's script, and a link with
    // a named target followed by the script.
    server_.Page("/pushy", "<html><body><a id=\"named\" href=\"" + server_.Url("/next?pushed") +
                               "\" target=\"t1\">named</a><script>window.open('" + server_.Url("/next?popup") +
                               "'); document.getElementById('named').click();</script></body></html>");
    Load(server_.Url("/pushy"));
    PumpFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(browser_.Opened(), "");
    EXPECT_EQ(server_.Requests("/next?popup"), 0);
    EXPECT_EQ(server_.Requests("/next?pushed"), 0);

    // The same link clicked by the user goes; the pane still loads what it is sent.
    ASSERT_TRUE(ClickOn(pane_, "#named"));
    EXPECT_EQ(browser_.WaitForOpened(1), server_.Url("/next?pushed") + "\n");
    Load(server_.Url("/next"));
    EXPECT_EQ(pane_->DocumentText(), "<html><body>next page</body></html>");
}

// The main window: the generated gallery in the preview, the sponsor page.
class WindowLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.Write("ses2.ini", server_.HostsSection() + "[1]\nedtFtrdItmNmbr=110022\n");
        dir_.Write("startup.htm", "<html><body>start</body></html>");
        server_.Page("/galmer/customscript.htm", "<html><body style=\"margin: 0\"><a id=\"sponsor\" href=\"" +
                                                      server_.Url("/sponsored") +
                                                      "\" target=\"_blank\">A sponsor</a></body></html>");
        wxGetApp().CreateWindows();
        main_ = wxGetApp().frmGalmer;
        main_->Show();
        main_->FormShow();
        ASSERT_TRUE(WaitUntil([&] { return main_->broPrev->DocumentText().find("start") != std::string::npos; }));
        ASSERT_TRUE(WaitUntil([&] { return main_->broAds->DocumentText().find("sponsor") != std::string::npos; }));
    }
    void TearDown() override
    {
        main_->Destroy();
        PumpFor(std::chrono::milliseconds(20));
    }

    // Update, then wait for the preview and for the gliding table to come to rest.
    void Preview()
    {
        main_->Update1Click();
        ASSERT_TRUE(
            WaitUntil([&] { return main_->broPrev->DocumentText().find("divStayTopLeft") != std::string::npos; }));
        wxPoint last(-1, -1);
        ASSERT_TRUE(WaitUntil([&] {
            const wxPoint now = CentreOf(main_->broPrev, "a[target=\"t1\"]");
            const bool resting = now == last && now.x >= 0;
            last = now;
            PumpFor(std::chrono::milliseconds(100));
            return resting;
        }));
    }

    ScratchDirectory dir_;
    DesktopBrowserRecorder browser_{dir_};
    LoopbackServer server_;
    TfrmGalmer* main_ = nullptr;
};

TEST_F(WindowLinksTest, TheGalleryLinkInThePreviewOpensTheItemInTheDesktopBrowser)
{
    main_->edtPicURL->ChangeValue(wxString::FromUTF8(server_.Url("/pics/lamp.jpg")));
    Preview();
    const std::string itemPath = "/ws/eBayISAPI.dll?ViewItem&item=110022";
    ASSERT_TRUE(ClickOn(main_->broPrev, "a[target=\"t1\"]"));
    EXPECT_EQ(browser_.WaitForOpened(1), server_.Url(itemPath) + "\n");
    EXPECT_EQ(server_.Requests(itemPath), 0);
    EXPECT_TRUE(main_->broPrev->View()->GetCurrentURL().EndsWith("/previewWin.htm"));

    // The next preview still arrives.
    main_->edtOverdTitle->ChangeValue("Second lamp");
    main_->Update1Click();
    EXPECT_TRUE(WaitUntil([&] { return main_->broPrev->DocumentText().find("Second lamp") != std::string::npos; }));
}

TEST_F(WindowLinksTest, ASponsorLinkOpensInTheDesktopBrowser)
{
    ASSERT_TRUE(ClickOn(main_->broAds, "#sponsor"));
    EXPECT_EQ(browser_.WaitForOpened(1), server_.Url("/sponsored") + "\n");
    EXPECT_EQ(server_.Requests("/sponsored"), 0);
    EXPECT_EQ(main_->broAds->View()->GetCurrentURL(), server_.Url("/galmer/customscript.htm"));
}

}  // namespace
