// The character set of pages that declare none: every pane reads them as
// UTF-8, the system's code page, from its very first load on, except a local
// file that is not valid UTF-8, which is read as Windows-1252 as browsers do;
// a page that declares its own character set is read by its declaration.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "capture/Cullwindow.h"
#include "gallery/Galmer1.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

namespace {

// "Café crème Ж €": accented Latin letters, a Cyrillic letter and the euro sign,
// which is in neither ISO-8859-1 nor its Windows cousin's lower half.
const std::string kText = "Caf\xC3\xA9 cr\xC3\xA8me \xD0\x96 \xE2\x82\xAC";

// The text the engine shows in a pane.
std::string ShownText(TCppWebBrowser* pane)
{
    wxString text;
    pane->View()->RunScript("document.body.innerText", &text);
    return std::string(text.utf8_str());
}

class PaneCharsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(400, 300));
        pane_ = new TCppWebBrowser(frame_, "broTest");
        pane_->OnDownloadComplete = [this] { ++downloads_; };
        frame_->Show();
    }
    void TearDown() override { frame_->Destroy(); }

    void Load(const std::string& address)
    {
        const int before = downloads_;
        WebTools.NavigateTo(pane_, address);
        ASSERT_TRUE(WaitUntil([&] { return downloads_ > before; })) << "no download-complete for " << address;
    }

    ScratchDirectory dir_;
    LoopbackServer server_;
    wxFrame* frame_ = nullptr;
    TCppWebBrowser* pane_ = nullptr;
    int downloads_ = 0;
};

TEST_F(PaneCharsetTest, TheFirstPageWithoutADeclaredCharacterSetIsReadAsUtf8)
{
    // The pane's very first load: the view is created on this address.
    server_.Page("/plain", "<html><body>" + kText + "</body></html>", "text/html");
    Load(server_.Url("/plain"));
    EXPECT_EQ(ShownText(pane_), kText);
    WebTools.SaveDocumentToFile(pane_, "cullwork.htm");
    EXPECT_EQ(dir_.Read("cullwork.htm"), "<html><body>" + kText + "</body></html>");
}

TEST_F(PaneCharsetTest, EachPageIsReadByItsDeclarationOrElseAsUtf8)
{
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
    };
    const std::string latin1 = "Caf\xE9 cr\xE8me";
    const Case cases[] = {
        {"no declaration", "<html><body>" + kText + "</body></html>", "text/html"},
        {"declared in the header", "<html><body>" + latin1 + "</body></html>", "text/html; charset=ISO-8859-1"},
        {"declared in a meta element", "<html><head><meta charset=\"ISO-8859-1\"></head><body>" + latin1 +
                                           "</body></html>",
         "text/html"},
        {"declared UTF-8", "<html><body>" + kText + "</body></html>", "text/html; charset=utf-8"},
    };
    Load(server_.Url("/first"));  // a 404 page: what follows is no longer the view's first load
    for (const Case& c : cases) {
        const std::string path = "/page" + std::to_string(&c - cases);
        server_.Page(path, c.body, c.contentType);
        Load(server_.Url(path));
        const std::string expected = c.body.find(latin1) != std::string::npos ? "Caf\xC3\xA9 cr\xC3\xA8me" : kText;
        EXPECT_EQ(ShownText(pane_), expected) << c.what;
    }
}

TEST_F(PaneCharsetTest, ALocalFileWithoutADeclaredCharacterSetIsReadAsUtf8)
{
    dir_.Write("local.htm", "<html><body>" + kText + "</body></html>");
    Load((dir_.Path() / "local.htm").string());
    EXPECT_EQ(ShownText(pane_), kText);
}

// A local file that declares no character set and is not valid UTF-8 is read
// as Windows-1252, as browsers read it; any other file is read as before.
TEST_F(PaneCharsetTest, ALocalFileThatIsNotUtf8AndDeclaresNothingIsReadAsWindows1252)
{
    struct Case {
        const char* what;
        std::string body;
        std::string shown;
    };
    const std::string latin1 = "Caf\xE9 cr\xE8me \x80";  // "Café crème €" in Windows-1252
    const std::string readAs1252 = "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC";
    const Case cases[] = {
        {"Latin-1, no declaration", "<html><body>" + latin1 + "</body></html>", readAs1252},
        {"UTF-8, no declaration, after a Latin-1 file", "<html><body>" + kText + "</body></html>", kText},
        {"declared windows-1252", "<html><head><meta charset=\"windows-1252\"></head><body>" + latin1 +
                                      "</body></html>",
         readAs1252},
        {"a declared KOI8-R wins over the guess",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"></head><body>"
         "\xF6\xEF\xE5</body></html>",
         "\xD0\x96\xD0\x9E\xD0\x95"},
        {"declared UTF-8 with Latin-1 bytes stays UTF-8",
         "<html><head><meta charset=\"utf-8\"></head><body>Caf\xE9</body></html>", "Caf\xEF\xBF\xBD"},
        {"Latin-1 again", "<html><body>" + latin1 + "</body></html>", readAs1252},
    };
    for (const Case& c : cases) {
        const std::string name = "file" + std::to_string(&c - cases) + ".htm";
        dir_.Write(name, c.body);
        Load((dir_.Path() / name).string());
        EXPECT_EQ(ShownText(pane_), c.shown) << c.what;
    }

    // Pages served without a character set are still read as UTF-8 after it,
    // whether the pane loads them or the Latin-1 page navigates there itself.
    server_.Page("/plain", "<html><body>" + kText + "</body></html>", "text/html");
    Load(server_.Url("/plain"));
    EXPECT_EQ(ShownText(pane_), kText);
    Load((dir_.Path() / "file0.htm").string());
    ASSERT_EQ(ShownText(pane_), readAs1252);
    server_.Page("/linked", "<html><body>linked " + kText + "</body></html>", "text/html");
    pane_->View()->RunScript("location.href = '" + server_.Url("/linked") + "'");
    EXPECT_TRUE(WaitUntil([&] { return ShownText(pane_).starts_with("linked"); }));
    EXPECT_EQ(ShownText(pane_), "linked " + kText);
}

TEST_F(PaneCharsetTest, TheFirstPageOfAPaneMayBeALatin1File)
{
    // The view is created on this address: it is set up for it before it starts loading.
    dir_.Write("first.htm", "<html><body>Caf\xE9</body></html>");
    Load((dir_.Path() / "first.htm").string());
    EXPECT_EQ(ShownText(pane_), "Caf\xC3\xA9");
    EXPECT_EQ(pane_->DocumentText(), "<html><body>Caf\xC3\xA9</body></html>");
}

// The main window and its capture window, on a loopback server.
class WindowCharsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.Write("ses2.ini", server_.HostsSection() + "[1]\nedtFtrdItmNmbr=110022\n");
        dir_.Write("startup.htm", "<html><body>start</body></html>");
        wxGetApp().CreateWindows();
        main_ = wxGetApp().frmGalmer;
        main_->Show();
        main_->FormShow();
        ASSERT_TRUE(WaitUntil([&] { return main_->broPrev->DocumentText().find("start") != std::string::npos; }));
    }
    void TearDown() override
    {
        main_->Destroy();
        PumpFor(std::chrono::milliseconds(20));
    }

    ScratchDirectory dir_;
    LoopbackServer server_;
    TfrmGalmer* main_ = nullptr;
};

TEST_F(WindowCharsetTest, UpdateShowsAccentedFieldsInThePreviewAsTyped)
{
    const std::string title = "Caf\xC3\xA9 cr\xC3\xA8me lamp \xE2\x82\xAC 5 \xD0\x96";
    const std::string caption = "M\xC3\xBCllers Laden";
    main_->edtOverdTitle->ChangeValue(wxString::FromUTF8(title));
    main_->edtStrLinkTxt->ChangeValue(wxString::FromUTF8(caption));
    main_->Update1Click();
    ASSERT_TRUE(WaitUntil([&] { return main_->broPrev->DocumentText().find("divStayTopLeft") != std::string::npos; }));

    // The preview file is the script alone, with nothing added to declare its character set.
    EXPECT_EQ(dir_.Read("previewWin.htm"), main_->ScriptText());
    EXPECT_EQ(main_->ScriptText().find("charset"), std::string::npos);

    const std::string shown = ShownText(main_->broPrev);
    EXPECT_NE(shown.find(title), std::string::npos) << shown;
    EXPECT_NE(shown.find(caption), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xC3\x83"), std::string::npos) << "UTF-8 read as Latin-1: " << shown;
}

TEST_F(WindowCharsetTest, AUtf8ItemPageWithoutADeclaredCharacterSetIsCapturedUpperCased)
{
    server_.Page("/ws/eBayISAPI.dll?ViewItem&item=110022",
                 "<html><body><h1 class=\"itemTitle\">Caf\xC3\xA9 cr\xC3\xA8me \xD0\xB6</h1>"
                 "<b>d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC</b></td><td align=\"left\"></td></body></html>",
                 "text/html");
    main_->Process1Click();  // returns once the capture window has closed
    EXPECT_EQ(TfrmGalmer::Text(main_->edtOverdTitle), "CAF\xC3\x89 CR\xC3\x88ME \xD0\x96");
    EXPECT_EQ(TfrmGalmer::Text(main_->edtOverdSbtle), "D\xC3\x89J\xC3\x80 VU \xE2\x82\xAC");
}

}  // namespace
