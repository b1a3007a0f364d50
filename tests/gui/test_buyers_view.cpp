// The marketplace gallery commands and the buyers' view in the real engine:
// a description's scripts and http pictures run and load in the preview pane
// but not in the buyers' view, which nothing in the description can take away.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "capture/Cullwindow.h"
#include "gallery/BuyersView.h"
#include "gallery/Galmer1.h"
#include "gallery/ScriptGeneration.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <cstdlib>

namespace {

// Colours in the form 0xRRGGBB, matching the #00ff00 and #ff0000 that the test pages paint, so
// they can be compared with the masked snapshot pixels that Picture counts.
constexpr std::uint32_t kGreen = 0x00ff00;
constexpr std::uint32_t kRed = 0xff0000;

// How many pixels of each colour the view shows now, as the engine paints it.
class Picture {
public:
    // Takes one snapshot of the visible region and counts its pixels by colour. The engine's call
    // is asynchronous, so its callback fills a Result on the stack while the constructor runs the
    // event loop until done is set. If the snapshot fails or never arrives, surface stays null, so
    // Of answers 0 for every colour and Pixels answers 0.
    explicit Picture(wxWebView* view)
    {
        struct Result {
            bool done = false;
            cairo_surface_t* surface = nullptr;
        } result;
        webkit_web_view_get_snapshot(
            WEBKIT_WEB_VIEW(view->GetNativeBackend()), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
            nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                auto* r = static_cast<Result*>(data);
                r->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
                r->done = true;
            },
            &result);
        WaitUntil([&] { return result.done; });
        if (!result.surface) return;
        cairo_surface_flush(result.surface);
        const int width = cairo_image_surface_get_width(result.surface);
        const int height = cairo_image_surface_get_height(result.surface);
        // Rows are reached by stride rather than width times four, because cairo may pad the end
        // of each row.
        const int stride = cairo_image_surface_get_stride(result.surface);
        const unsigned char* data = cairo_image_surface_get_data(result.surface);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            // Masking with 0xffffff drops the top byte, which holds alpha in cairo's 32-bit pixel,
            // so pixels are counted by colour alone.
            for (int x = 0; x < width; ++x) ++counts_[row[x] & 0xffffff];
        }
        // The total is width times height, for example 120000 for a 400 by 300 view. The picture
        // test compares the red count with half of this total.
        pixels_ = width * height;
        // The snapshot belongs to this constructor and is released once its pixels are counted.
        cairo_surface_destroy(result.surface);
    }
    // Answers zero for a colour that never appeared, without adding it to the map.
    int Of(std::uint32_t rgb) const
    {
        const auto found = counts_.find(rgb);
        return found == counts_.end() ? 0 : found->second;
    }
    int Pixels() const { return pixels_; }

private:
    std::map<std::uint32_t, int> counts_;
    int pixels_ = 0;
};

class BuyersViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered for every test, though only the picture test's description refers to
        // /pic.gif.
        server_.Page("/pic.gif", PixelGif(), "image/gif");
        // The session file holds the Hosts section, which points the program's hosts at the
        // loopback server, and section [1] with item 110022, the title Brass lamp and a store
        // link. Later expectations depend on these values, such as item addresses ending in 110022
        // and the field text 110022.
        dir_.Write("ses2.ini", server_.HostsSection() +
                                   "[1]\nedtFtrdItmNmbr=110022\nedtOverdTitle=Brass lamp\nedtOverdSbtle=\n"
                                   "edtEbayStoreLink=http://www.ebay.com/str/lampshop\n");
        wxGetApp().CreateWindows();
        main_ = wxGetApp().frmGalmer;
        main_->Show();
        main_->Raise();
        main_->FormShow();
        // The result of the wait is ignored, so a window that is not active within 3 seconds does
        // not stop the test. The 200 ms pump lets the startup events settle.
        WaitUntil([&] { return main_->IsActive(); }, std::chrono::seconds(3));
        PumpFor(std::chrono::milliseconds(200));
    }
    void TearDown() override
    {
        // Guarded in case main_ was never set. The short pump lets the pending destruction be
        // processed before the next test creates the windows again.
        if (main_) main_->Destroy();
        PumpFor(std::chrono::milliseconds(20));
    }

    static const std::string& PixelGif()
    {
        // The explicit length of 43 is required because the literal contains NUL bytes; without
        // it, the string would end at the first one.
        static const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00"
                                     "\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                     43);
        return gif;
    }

    // Opens the buyers' view on the current script and waits for its page.
    TfrmBuyersView* OpenBuyersView()
    {
        // A view that already exists may show its page during the command itself, so the flag is
        // hooked before the command runs. A view that the command creates is hooked right after
        // it. Each hook captures the local flag, so it is cleared before returning.
        bool shown = false;
        if (main_->BuyersView()) main_->BuyersView()->OnPageShown = [&] { shown = true; };
        main_->PreviewAsBuyersSeeIt1Click();
        TfrmBuyersView* view = main_->BuyersView();
        // Null when the command made no view; callers assert on the result.
        if (!view) return nullptr;
        view->OnPageShown = [&] { shown = true; };
        EXPECT_TRUE(WaitUntil([&] { return shown; })) << "the buyers' view did not show its page";
        view->OnPageShown = nullptr;
        PumpFor(std::chrono::milliseconds(300));  // the frames paint after the page is in
        return view;
    }

    // Runs `command` and waits until the buyers' view has shown the page it asks for.
    void WaitForBuyersView(const std::function<void()>& command)
    {
        bool shown = false;
        // Follows the same pattern as OpenBuyersView, but the view must already exist, because
        // BuyersView() is used without a null check.
        main_->BuyersView()->OnPageShown = [&] { shown = true; };
        command();
        EXPECT_TRUE(WaitUntil([&] { return shown; })) << "the buyers' view did not follow";
        main_->BuyersView()->OnPageShown = nullptr;
    }

    // A text expression evaluated in the buyers' view's own page (not its frames).
    // The engine's own call, since the page's policy forbids the eval that the
    // toolkit's RunScript wraps expressions in.
    static std::string Evaluate(TfrmBuyersView* view, const std::string& expression)
    {
        struct Result {
            bool done = false;
            // Callers see (failed) when the script throws, when the evaluation returns no value,
            // or when the wait times out before the callback runs.
            std::string text = "(failed)";
        } result;
        // Wrapping the expression in String makes every result text, so a count comes back as "2"
        // and a comparison as "true" or "false".
        const std::string script = "String(" + expression + ")";
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(view->broBuyers->GetNativeBackend()), script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                auto* r = static_cast<Result*>(data);
                GError* error = nullptr;
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error)) {
                    // jsc_value_to_string returns a new buffer. It is copied into the result and
                    // then freed, and the value is released afterwards.
                    gchar* text = jsc_value_to_string(value);
                    r->text = text;
                    g_free(text);
                    g_object_unref(value);
                }
                // Clears any error from a failed evaluation, leaving the result at its (failed)
                // text.
                g_clear_error(&error);
                r->done = true;
            },
            &result);
        WaitUntil([&] { return result.done; });
        return result.text;
    }

    std::string Opened()
    {
        std::string opened = browser_.Opened();
        // Only one trailing line break is dropped. A single handed-over address then equals the
        // bare address, while two addresses keep the break between them.
        if (!opened.empty() && opened.back() == '\n') opened.pop_back();
        return opened;
    }

    // Presses a key combination as a user would, with the focus in the item number field.
    void Press(int key, int modifiers)
    {
        // The focus goes to a text field first, so the test shows that the shortcut reaches the
        // menu command instead of being typed into the field. The pumps let the focus change and
        // the key events be delivered.
        main_->edtFtrdItmNmbr->SetFocus();
        PumpFor(std::chrono::milliseconds(50));
        wxUIActionSimulator keyboard;
        keyboard.Char(key, modifiers);
        PumpFor(std::chrono::milliseconds(200));
    }

    ScratchDirectory dir_;
    // Declared after dir_ because it holds a reference to it. Members are built in declaration
    // order and destroyed in reverse, so the recorder restores the environment before the scratch
    // directory goes away.
    DesktopBrowserRecorder browser_{dir_};  // links handed to the desktop's browser
    LoopbackServer server_;
    TfrmGalmer* main_ = nullptr;
};

// ---------------------------------------------------------------------------
// Choosing the marketplace gallery

TEST_F(BuyersViewTest, TheMarketplaceCommandsRebuildStyleSixWithoutCaptureOrSnippet)
{
    // The Window Max box is set on purpose: style 6 must still leave the snippet out, while the
    // box keeps its value.
    main_->cbAddMaxWindow->SetValue(true);
    struct Case {
        const char* name;
        std::string before;
        std::function<void()> command;
    };
    // Each case starts from a different style (5, 4 or 6) and reaches the command through the menu
    // or the button. cullMode is cleared every round, so getGalleryData shows that this command
    // set it.
    const Case cases[] = {
        {"menu item from 5", "5", [&] { main_->MarketplaceGallery1Click(); }},
        {"button from 4", "4",
         [&] {
             // The click goes through the button's own event handling with the event object set,
             // the way a real press arrives.
             wxCommandEvent click(wxEVT_BUTTON, main_->btnMarketplace->GetId());
             click.SetEventObject(main_->btnMarketplace);
             main_->btnMarketplace->ProcessWindowEvent(click);
         }},
        {"menu item from 6", "6", [&] { main_->MarketplaceGallery1Click(); }},
    };
    for (const Case& c : cases) {
        main_->galleryStyle = c.before;
        main_->cullMode = "";
        c.command();
        EXPECT_EQ(main_->galleryStyle, "6") << c.name;
        EXPECT_EQ(main_->cullMode, "getGalleryData") << c.name;
        const std::string script = main_->ScriptText();
        EXPECT_NE(script.find("<a href=\"https://www.ebay.com/itm/110022\" target=\"_blank\" style=\"display:block;"
                              "min-height:44px;padding:12px 8px;box-sizing:border-box;color:#0000ff\">Brass lamp</a>"),
                  std::string::npos)
            << c.name;
        EXPECT_NE(script.find("href=\"https://www.ebay.com/str/lampshop\""), std::string::npos) << c.name;
        EXPECT_EQ(script.find("<SCRIPT"), std::string::npos) << c.name;  // the Window Max box is set, yet no snippet
        // The preview file written into the scratch directory must match the script text byte for
        // byte.
        EXPECT_EQ(ReadFile(dir_.Path() / "previewWin.htm"), script) << c.name;
    }
    EXPECT_TRUE(main_->cbAddMaxWindow->GetValue());  // the box keeps its state for the other styles
    EXPECT_EQ(server_.Requests("/ws/eBayISAPI.dll?ViewItem&item=110022"), 0);  // never captured
    EXPECT_EQ(main_->btnMarketplace->GetLabel(), "Marketplace");

    main_->ChangeMiniGalleryStyle1Click();  // Style from 6 goes to 5
    EXPECT_EQ(main_->galleryStyle, "5");
    // The snippet comes back in style 5 because the box is still set.
    EXPECT_NE(main_->ScriptText().find("<SCRIPT LANGUAGE=\"JavaScript1.2\">"), std::string::npos);
}

TEST_F(BuyersViewTest, ProcessInStyleSixCapturesAndWritesWhatItFoundOverHttps)
{
    // The body holds only the markers that the capture reads. The script later shows the title and
    // subtitle in capitals (LAMP and SUB).
    const std::string item = "/ws/eBayISAPI.dll?ViewItem&item=110022";
    server_.Page(item, "<h1 class=\"itemTitle\">Lamp</h1><b>Sub</b></td><td align=\"x\">");
    main_->MarketplaceGallery1Click();
    main_->Process1Click();  // the capture loads the item page at the address the Hosts section names
    // Exactly one request means the capture fetched the item page once.
    EXPECT_EQ(server_.Requests(item), 1);
    EXPECT_EQ(main_->galleryStyle, "6");
    const std::string script = main_->ScriptText();
    EXPECT_NE(script.find(";color:#0000ff\">LAMP</a>"), std::string::npos);
    // The fallback picture the capture wrote (an http address) goes in over https.
    EXPECT_NE(script.find("<img src=\"https://" + server_.Host() + "/aw/pics/icon/iconPic_20x20.gif\""),
              std::string::npos);
    EXPECT_EQ(script.find(server_.Host() + "/ws/"), std::string::npos);  // buyers' links stay on the marketplace
    EXPECT_NE(script.find("color:#333333\">SUB</div>"), std::string::npos);
    EXPECT_EQ(CountOf(script, "href=\"https://www.ebay.com/itm/110022\""), 3u);  // picture, title, button
    // What was captured is in the item store, and the rebuilds that follow fetch nothing.
    EXPECT_NE(dir_.Read("items.ini").find("110022.Title=LAMP\n"), std::string::npos);
    // Update and a second Marketplace command reuse what was captured: the request count stays at
    // 1 and the script text is unchanged.
    main_->Update1Click();
    main_->MarketplaceGallery1Click();
    EXPECT_EQ(server_.Requests(item), 1);
    EXPECT_EQ(main_->ScriptText(), script);
}

TEST_F(BuyersViewTest, TheMarketplaceButtonStandsInTheStyleColumnUnclipped)
{
    const wxRect button = main_->btnMarketplace->GetRect();
    const wxSize client = main_->GetClientSize();
    // The whole button must lie inside the client area, comparing both rectangles in client
    // coordinates.
    EXPECT_TRUE(wxRect(client).Contains(button)) << "clipped by the window";
    // No neighbouring control may overlap the button; the failure message names the one that does.
    for (wxWindow* other : {static_cast<wxWindow*>(main_->btn1Gal), static_cast<wxWindow*>(main_->btn4Grab),
                            static_cast<wxWindow*>(main_->spdWebLnk), static_cast<wxWindow*>(main_->gbPreviewWindow),
                            static_cast<wxWindow*>(main_->edtStrLinkTxt)})
        EXPECT_FALSE(button.Intersects(other->GetRect())) << other->GetName();
    // The button's left edge may be at most 2 pixels left of the grab button's, which keeps both
    // in one column.
    EXPECT_GE(button.GetLeft(), main_->btn4Grab->GetRect().GetLeft() - 2);
}

TEST_F(BuyersViewTest, TheNewMenuItemsStandInGalleryItemsAfterTheStyleCommand)
{
    wxMenuBar* bar = main_->GetMenuBar();
    wxMenu* gallery = bar->GetMenu(bar->FindMenu("Gallery Items"));
    ASSERT_TRUE(gallery);
    auto position = [&](const char* item) {
        // FindChildItem reports the item's index through pos. A missing item gives -1, so the
        // order checks fail rather than match by chance.
        size_t pos = 0;
        return gallery->FindChildItem(XRCID(item), &pos) ? static_cast<int>(pos) : -1;
    };
    // The three styles, as radio items, follow the style command.
    EXPECT_EQ(position("OneGalleryStyle1"), position("ChangeMiniGalleryStyle1") + 1);
    EXPECT_EQ(position("FourGrabStyle1"), position("ChangeMiniGalleryStyle1") + 2);
    EXPECT_EQ(position("MarketplaceGallery1"), position("ChangeMiniGalleryStyle1") + 3);
    EXPECT_EQ(position("PreviewAsBuyersSeeIt1"), position("MarketplaceGallery1") + 1);
    struct Item {
        const char* name;
        const char* label;
        const char* accel;
    };
    for (const Item& item : {Item{"MarketplaceGallery1", "Marketplace Gallery", "Ctrl+M"},
                             Item{"PreviewAsBuyersSeeIt1", "Preview As Buyers See It", "Ctrl+B"}}) {
        wxMenuItem* menuItem = gallery->FindItem(XRCID(item.name));
        ASSERT_TRUE(menuItem) << item.name;
        EXPECT_EQ(menuItem->GetItemLabelText(), item.label);
        // GetAccel returns a new entry that the caller owns, hence the unique_ptr. ToString writes
        // it in the form Ctrl+M.
        std::unique_ptr<wxAcceleratorEntry> accel(menuItem->GetAccel());
        ASSERT_TRUE(accel) << item.name;
        EXPECT_EQ(accel->ToString(), item.accel);
    }
}

TEST_F(BuyersViewTest, TheNewShortcutsRunTheirCommandsWithTheFocusInAField)
{
    // Ctrl+M must switch to style 6 and rewrite previewWin.htm with the item's marketplace
    // address, each within 5 seconds.
    Press('M', wxMOD_CONTROL);
    EXPECT_TRUE(WaitUntil([&] { return main_->galleryStyle == "6"; }, std::chrono::seconds(5)));
    EXPECT_TRUE(WaitUntil([&] { return dir_.Read("previewWin.htm").find("https://www.ebay.com/itm/110022") !=
                                       std::string::npos; },
                          std::chrono::seconds(5)));
    EXPECT_EQ(TfrmGalmer::Text(main_->edtFtrdItmNmbr), "110022");  // the key went to the command, not the field

    // Ctrl+B must create and show the buyers' view, and that view must hold the current script.
    Press('B', wxMOD_CONTROL);
    EXPECT_TRUE(WaitUntil([&] { return main_->BuyersView() && main_->BuyersView()->IsShown(); },
                          std::chrono::seconds(5)));
    ASSERT_TRUE(main_->BuyersView());
    EXPECT_EQ(main_->BuyersView()->GetTitle(), "Buyers' View");
    EXPECT_EQ(main_->BuyersView()->ShownScript(), main_->ScriptText());
    EXPECT_EQ(TfrmGalmer::Text(main_->edtFtrdItmNmbr), "110022");
}

// ---------------------------------------------------------------------------
// The buyers' view

TEST_F(BuyersViewTest, ScriptsAndHttpPicturesRunInThePreviewButNotInTheBuyersView)
{
    // Paints the whole visible page green, then (if scripts run) red, and shows an http picture.
    const std::string hostile =
        "<div id=\"paint\" style=\"position:fixed;top:0;left:0;width:100%;height:100%;background-color:#00ff00\">"
        "</div><script>document.getElementById('paint').style.backgroundColor = '#ff0000';"
        "document.title = 'script ran';</script><img src=\"" +
        server_.Url("/pic.gif") + "\">";
    // Style 5 takes the title as typed (the marketplace gallery would show it as text).
    TfrmGalmer::SetText(main_->edtOverdTitle, hostile);
    // Style 5's button builds the description into the preview pane, where the script and the
    // picture are allowed to run and load.
    main_->btn1GalClick();
    // Three separate waits, for the script's title in the document text, the picture request and
    // the view's title, make sure the snapshot is taken after the script has repainted.
    ASSERT_TRUE(WaitUntil([&] { return main_->broPrev->DocumentText().find("script ran") != std::string::npos; }));
    ASSERT_TRUE(WaitUntil([&] { return server_.Requests("/pic.gif") > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return main_->broPrev->View()->GetCurrentTitle() == "script ran"; }));
    const Picture preview(main_->broPrev->View());
    // Red must cover more than half the pixels, for example over 60000 of 120000, which shows that
    // the script repainted the green block.
    EXPECT_GT(preview.Of(kRed), preview.Pixels() / 2) << "the script did not run in the preview";
    EXPECT_EQ(preview.Of(kGreen), 0);
    // Recorded so the test can show that the buyers' view adds no picture request of its own.
    const int picturesLoaded = server_.Requests("/pic.gif");

    TfrmBuyersView* view = OpenBuyersView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ShownScript(), main_->ScriptText());
    // Gives any script or picture in the buyers' view time to act before the snapshot is taken.
    PumpFor(std::chrono::milliseconds(500));
    const Picture buyers(view->broBuyers);
    // More than 10000 green pixels, about a 100 by 100 square, shows that the description itself
    // is painted in the frames.
    EXPECT_GT(buyers.Of(kGreen), 10000) << "the description is not shown";
    EXPECT_EQ(buyers.Of(kRed), 0) << "a script ran in the buyers' view";
    EXPECT_EQ(server_.Requests("/pic.gif"), picturesLoaded) << "an http picture loaded in the buyers' view";
    EXPECT_EQ(view->broBuyers->GetCurrentTitle(), "Buyers' View");
    // The check's findings stand beside the frames.
    EXPECT_EQ(Evaluate(view, "document.querySelectorAll('.findings li.error').length > 0"), "true");
}

TEST_F(BuyersViewTest, NothingInTheDescriptionTakesTheViewAway)
{
    main_->MarketplaceGallery1Click();
    TfrmBuyersView* view = OpenBuyersView();
    ASSERT_TRUE(view);
    const std::string hostile =
        "<meta http-equiv=\"refresh\" content=\"0;url=" + server_.Url("/refreshed") + "\">"
        "<div style=\"position:fixed;top:0;left:0;width:100%;height:100%;background-color:#00ff00\"></div>"
        "<script>top.location = '" + server_.Url("/top") + "';</script>"
        "<form action=\"" + server_.Url("/form") + "\"><input name=\"q\"></form>"
        "<script>document.forms[0].submit();</script>"
        "<iframe src=\"" + server_.Url("/framed") + "\"></iframe>";
    bool shown = false;
    view->OnPageShown = [&] { shown = true; };
    // The description tries a zero-second refresh, a top-level navigation, a form submit and a
    // framed page, all aimed at the loopback server.
    view->ShowScript(hostile);
    ASSERT_TRUE(WaitUntil([&] { return shown; }));
    view->OnPageShown = nullptr;
    // One and a half seconds gives the refresh, both scripts and the frame's load time to reach
    // the server if any of them could.
    PumpFor(std::chrono::milliseconds(1500));
    for (const char* path : {"/refreshed", "/top", "/form", "/framed"}) EXPECT_EQ(server_.Requests(path), 0) << path;
    // The view's own page is still about:blank, so nothing replaced it.
    EXPECT_EQ(view->broBuyers->GetCurrentURL(), "about:blank");
    EXPECT_EQ(view->broBuyers->GetCurrentTitle(), "Buyers' View");
    const Picture picture(view->broBuyers);
    EXPECT_GT(picture.Of(kGreen), 10000) << "the frames no longer show the description";
}

TEST_F(BuyersViewTest, HugeTextAndStrayBytesAreShownAsText)
{
    main_->MarketplaceGallery1Click();
    TfrmBuyersView* view = OpenBuyersView();
    ASSERT_TRUE(view);
    // 4 << 20 is 4194304 x characters. They follow a green block whose text holds the bytes 0xE9,
    // 0xFF and 0xFE, which are not valid UTF-8 on their own.
    const std::string script = "<div style=\"position:fixed;top:0;left:0;width:100%;height:100%;"
                               "background-color:#00ff00\">Caf\xe9 \xff\xfe</div><p>" +
                               std::string(4 << 20, 'x') + "</p>";
    bool shown = false;
    view->OnPageShown = [&] { shown = true; };
    view->ShowScript(script);
    // Allows up to 60 seconds for a page of more than 4 MB to be shown.
    ASSERT_TRUE(WaitUntil([&] { return shown; }, std::chrono::seconds(60)));
    view->OnPageShown = nullptr;
    PumpFor(std::chrono::milliseconds(500));
    // The stored script keeps exactly the bytes it was given, including the stray ones.
    EXPECT_EQ(view->ShownScript(), script);
    // The lone 0xE9 byte must reach the wide frame's source as é.
    EXPECT_EQ(Evaluate(view, "document.querySelector('iframe.wide').getAttribute('srcdoc').includes('Caf\u00e9')"),
              "true");
    const Picture picture(view->broBuyers);
    EXPECT_GT(picture.Of(kGreen), 10000);
}

TEST_F(BuyersViewTest, FollowsEveryRebuildWhileOpenAndAnyStyleCanBeViewed)
{
    main_->btn1GalClick();
    TfrmBuyersView* view = OpenBuyersView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ShownScript(), main_->ScriptText());
    EXPECT_EQ(Evaluate(view, "document.querySelectorAll('.findings li').length > 0"), "true");  // style 5 has findings

    const std::string wideFrame = "document.querySelector('iframe.wide').getAttribute('srcdoc')";
    TfrmGalmer::SetText(main_->edtOverdTitle, "Copper kettle");
    // Every rebuild command runs under WaitForBuyersView, so the open view must show a new page
    // after each one.
    WaitForBuyersView([&] { main_->Update1Click(); });
    EXPECT_EQ(view->ShownScript(), main_->ScriptText());
    EXPECT_EQ(Evaluate(view, wideFrame + ".includes('Copper kettle')"), "true");

    WaitForBuyersView([&] { main_->MarketplaceGallery1Click(); });
    EXPECT_EQ(view->ShownScript(), main_->ScriptText());
    EXPECT_EQ(Evaluate(view, wideFrame + ".includes('https://www.ebay.com/itm/110022')"), "true");

    WaitForBuyersView([&] { main_->ChangeMiniGalleryStyle1Click(); });
    EXPECT_EQ(view->ShownScript(), main_->ScriptText());
    EXPECT_EQ(main_->galleryStyle, "5");

    // Closed, it is only hidden and follows nothing until shown again.
    view->Close();
    EXPECT_FALSE(view->IsShown());
    const std::string shownBefore = view->ShownScript();
    TfrmGalmer::SetText(main_->edtOverdTitle, "Pewter jug");
    main_->Update1Click();
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(view->ShownScript(), shownBefore);
    EXPECT_EQ(OpenBuyersView(), view);  // the same window again
    // Reopening the view catches up with the rebuild that was made while it was hidden.
    EXPECT_EQ(view->ShownScript(), main_->ScriptText());
    EXPECT_EQ(Evaluate(view, wideFrame + ".includes('Pewter jug')"), "true");
}

TEST_F(BuyersViewTest, ThePhoneFrameIs360PixelsWideAndTheMarketplaceGalleryFitsIt)
{
    // A picture on the marketplace's picture host: the first run's placeholder
    // is no address, and the check says the picture would show nothing.
    TfrmGalmer::SetText(main_->edtPicURL, "https://i.ebayimg.com/images/g/lamp/s-l500.jpg");
    main_->MarketplaceGallery1Click();
    TfrmBuyersView* view = OpenBuyersView();
    ASSERT_TRUE(view);
    EXPECT_EQ(Evaluate(view, "document.querySelector('iframe.phone').clientWidth"), "360");
    // atoi turns (failed) into 0, so a failed evaluation also fails the width checks below.
    const int wideWidth = std::atoi(Evaluate(view, "document.querySelector('iframe.wide').clientWidth").c_str());
    EXPECT_GT(wideWidth, 360);
    EXPECT_GE(wideWidth, view->broBuyers->GetClientSize().x - 40);  // as wide as the window, less the margins
    // A .clean element in the findings means there is nothing to report; on failure, the findings
    // text is printed.
    EXPECT_EQ(Evaluate(view, "document.querySelector('.findings .clean') !== null"), "true")
        << "the marketplace gallery has findings: " << Evaluate(view, "document.querySelector('.findings').innerText");
}

TEST_F(BuyersViewTest, BeforeAnythingIsBuiltTheViewSaysSo)
{
    TfrmBuyersView* view = OpenBuyersView();
    ASSERT_TRUE(view);
    // Before any build, the page shows only this message, and nothing in its markup names the
    // script control.
    EXPECT_EQ(Evaluate(view, "document.body.innerText.trim()"), "Nothing built yet: press Process or Marketplace");
    EXPECT_EQ(Evaluate(view, "document.documentElement.outerHTML.includes('mScript')"), "false");
    EXPECT_EQ(view->ShownScript(), "");

    WaitForBuyersView([&] { main_->MarketplaceGallery1Click(); });  // once built, the view follows
    EXPECT_EQ(view->ShownScript(), main_->ScriptText());
    // Once something is built, the page holds two frames: the phone frame and the wide frame.
    EXPECT_EQ(Evaluate(view, "document.querySelectorAll('iframe').length"), "2");
}

TEST_F(BuyersViewTest, TheViewNamesEveryPartTheGalleryLeftOutAndGivesNoAllClear)
{
    // Each field is filled to trigger one reason: an item number with no capture, default text, an
    // empty field, text without an item number, and a store link off the marketplace. The picture
    // field keeps its default text.
    TfrmGalmer::SetText(main_->edtFtrdNmb1, "250123456001");
    TfrmGalmer::SetText(main_->edtFtrdNmb2, "Enter eBay Item Link");
    TfrmGalmer::SetText(main_->edtFtrdNmb3, "");
    TfrmGalmer::SetText(main_->edtFtrdNmb4, "see my shop");
    TfrmGalmer::SetText(main_->edtEbayStoreLink, "https://shop.example.com/lamps");
    main_->MarketplaceGallery1Click();
    TfrmBuyersView* view = OpenBuyersView();
    ASSERT_TRUE(view);
    const std::vector<std::string> expected = {
        "Picture URL left out: it still holds its default text",
        "Item 250123456001 has no picture: it has not been captured yet (press Process)",
        "Related item 2 left out: it still holds its default text",
        "Related item 3 left out: it is empty",
        "Related item 4 left out: no item number found in it",
        "Store link left out: it points off the marketplace (shop.example.com)",
    };
    // LeftOut gives the reasons in this order, which must also be the order of the page's list.
    EXPECT_EQ(main_->LeftOut(), expected);
    std::string shown;
    // Joined with | and no leading bar, as in "a|b", to match the script's join on the page.
    for (const std::string& line : expected) shown += (shown.empty() ? "" : "|") + line;
    EXPECT_EQ(Evaluate(view, "Array.from(document.querySelectorAll('.left-out li')).map(l => l.textContent).join('|')"),
              shown);
    const std::string page = Evaluate(view, "document.body.innerText");
    // While parts were left out, the page must show no all-clear sentence and no control name.
    EXPECT_EQ(page.find("takes this description as it is"), std::string::npos) << page;
    for (const char* control : {"edtFtrdNmb", "edtEbayStoreLink", "edtPicURL", "mScript"})
        EXPECT_EQ(page.find(control), std::string::npos) << control;
}

TEST_F(BuyersViewTest, AClickedLinkOpensInTheUsersBrowserAndTheViewStays)
{
    main_->MarketplaceGallery1Click();
    TfrmBuyersView* view = OpenBuyersView();
    ASSERT_TRUE(view);
    struct Case {
        const char* name;
        const char* target;
    };
    // Both a target=_blank link and a plain link are tried. Each covers the whole viewport, so a
    // click anywhere in the frame lands on it.
    for (const Case c : {Case{"new window", " target=\"_blank\""}, Case{"plain link", ""}}) {
        // opened.txt is removed so that Opened() starts empty and the wait below sees only this
        // round's hand-off.
        std::remove((dir_.Path() / "opened.txt").c_str());
        const std::string link = "<a href=\"https://www.ebay.com/itm/42\"" + std::string(c.target) +
                                 " style=\"display:block;position:fixed;top:0;left:0;width:100%;height:100%;"
                                 "background-color:#00ff00\">item</a>";
        bool shown = false;
        view->OnPageShown = [&] { shown = true; };
        view->ShowScript(link);
        ASSERT_TRUE(WaitUntil([&] { return shown; })) << c.name;
        view->OnPageShown = nullptr;
        // Raised so the simulated click lands on this window and not on the main window.
        view->Raise();
        PumpFor(std::chrono::milliseconds(500));

        // A click in the middle of the wide frame, which the link covers.
        const wxPoint frameTop = view->broBuyers->ClientToScreen(wxPoint(0, 0));
        wxUIActionSimulator mouse;
        // The point is half the client width across and 120 pixels down from the pane's top, in
        // screen coordinates as the simulator needs.
        mouse.MouseMove(frameTop + wxPoint(view->broBuyers->GetClientSize().x / 2, 120));
        PumpFor(std::chrono::milliseconds(100));
        mouse.MouseClick();
        EXPECT_TRUE(WaitUntil([&] { return !Opened().empty(); }, std::chrono::seconds(10))) << c.name;
        EXPECT_EQ(Opened(), "https://www.ebay.com/itm/42") << c.name;
        PumpFor(std::chrono::milliseconds(300));
        // After the click hands the address to the desktop's browser, the view must still be at
        // about:blank with the description painted.
        EXPECT_EQ(view->broBuyers->GetCurrentURL(), "about:blank") << c.name;
        const Picture picture(view->broBuyers);
        EXPECT_GT(picture.Of(kGreen), 10000) << c.name << ": the frame left the description";
    }
}

}  // namespace
