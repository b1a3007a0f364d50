// The main window's geometry, the big buttons' font and the link buttons'
// focus, as a user meets them: the client area holds the layout with no empty
// band, no caption is clipped, and "Custom" and the about window's links are
// never focused, neither by the Tab key nor by a click.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "gallery/Galmer1.h"
#include "info/Infobox.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <set>

namespace {

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.Write("ses2.ini", server_.HostsSection());
        dir_.Write("startup.htm", "<html><body>start</body></html>");
        wxGetApp().CreateWindows();
        main_ = wxGetApp().frmGalmer;
        main_->Show();
        main_->FormShow();
        main_->Raise();
        PumpFor(std::chrono::milliseconds(200));
    }
    void TearDown() override
    {
        main_->Destroy();
        PumpFor(std::chrono::milliseconds(20));
    }

    // The widgets the keyboard focus visits in `window`, starting from
    // `first`, over `presses` presses of Tab (as the toolkit sees them: the
    // engine's views are no wx windows).
    static std::vector<GtkWidget*> TabThrough(wxWindow* window, wxWindow* first, int presses)
    {
        first->SetFocus();
        PumpFor(std::chrono::milliseconds(50));
        auto focused = [window] { return gtk_window_get_focus(GTK_WINDOW(window->GetHandle())); };
        std::vector<GtkWidget*> visited{focused()};
        wxUIActionSimulator keyboard;
        for (int i = 0; i < presses; ++i) {
            keyboard.Char(WXK_TAB);
            PumpFor(std::chrono::milliseconds(150));  // the engine's views pass the focus on a moment later
            visited.push_back(focused());
        }
        return visited;
    }

    static bool Visited(const std::vector<GtkWidget*>& visited, wxWindow* control)
    {
        return std::find(visited.begin(), visited.end(), control->GetHandle()) != visited.end();
    }

    ScratchDirectory dir_;
    DesktopBrowserRecorder browser_{dir_};
    LoopbackServer server_;
    TfrmGalmer* main_ = nullptr;
};

TEST_F(LayoutTest, TheClientAreaHoldsTheLayoutWithoutAnEmptyBand)
{
    const wxRect client(wxPoint(0, 0), main_->GetClientSize());
    EXPECT_EQ(client.GetSize(), wxSize(777, 575));
    for (wxWindow* child : main_->GetChildren()) {
        if (!child->IsShown() || child->GetName() == "m1Gal4GrbTemplate" || child->GetName() == "m4GrabTemplate" ||
            child->GetName() == "mWinMax" || child->GetName() == "mScript")
            continue;  // the hidden memos are 3500 pixels wide by design
        EXPECT_TRUE(client.Contains(child->GetRect())) << child->GetName() << " is clipped: " << child->GetRect().x
                                                       << "," << child->GetRect().y << " "
                                                       << child->GetRect().width << "x"
                                                       << child->GetRect().height;
    }
    const wxRect sponsors = main_->GroupBox1->GetRect();
    EXPECT_EQ(sponsors.GetBottom() + 1, 569);
    EXPECT_LE(client.GetBottom() - sponsors.GetBottom(), 8) << "an empty band under the sponsor box";
}

TEST_F(LayoutTest, TheBigButtonsShow19PixelCaptionsUnclipped)
{
    wxWindow* const big[] = {main_->btnPrcs, main_->btnStyle, main_->btnShowScriptWin, main_->btnQuickStart,
                             main_->cbAddMaxWindow};
    for (wxWindow* control : big) {
        // 14.25 points at the screen's 96 dots per inch: 19 pixels.
        EXPECT_DOUBLE_EQ(control->GetFont().GetFractionalPointSize(), 14.25) << control->GetName();
        // Where the toolkit draws the caption's text lies inside the control.
        GtkWidget* widget = control->GetHandle();
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
        ASSERT_TRUE(GTK_IS_LABEL(label)) << control->GetName();
        GtkAllocation bounds;
        gtk_widget_get_allocation(widget, &bounds);
        int x = 0, y = 0, width = 0, height = 0;
        gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);
        pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &width, &height);
        const wxRect area(bounds.x, bounds.y, bounds.width, bounds.height);
        const wxRect caption(x, y, width, height);
        EXPECT_TRUE(area.Contains(caption))
            << control->GetName() << ": caption at " << x - bounds.x << "," << y - bounds.y << " " << width << "x"
            << height << " in " << bounds.width << "x" << bounds.height;
    }
}

TEST_F(LayoutTest, TabbingThroughTheMainWindowNeverLandsOnCustom)
{
    // Counted as it happens: a pane of the engine hands the focus on a moment
    // after the Tab key leaves it, so a control after a pane may hold the focus
    // only briefly.
    int customFocused = 0;
    main_->spdWebLnk->Bind(wxEVT_SET_FOCUS, [&](wxFocusEvent& event) {
        ++customFocused;
        event.Skip();
    });
    const std::vector<GtkWidget*> visited = TabThrough(main_, main_->edtFtrdItmNmbr, 40);
    EXPECT_GE(std::set<GtkWidget*>(visited.begin(), visited.end()).size(), 20u) << "the Tab key does not go round";
    EXPECT_TRUE(Visited(visited, main_->btnStyle));  // the last plain button takes the focus ...
    EXPECT_EQ(customFocused, 0);                     // ... the link after it does not
    EXPECT_FALSE(Visited(visited, main_->spdWebLnk));
}

TEST_F(LayoutTest, ClickingCustomOpensItsPageAndLeavesTheFocusWhereItWas)
{
    main_->edtOverdTitle->SetFocus();
    PumpFor(std::chrono::milliseconds(50));
    ASSERT_EQ(wxWindow::FindFocus(), main_->edtOverdTitle);
    wxUIActionSimulator mouse;
    mouse.MouseMove(main_->spdWebLnk->GetScreenRect().GetPosition() + wxPoint(20, 15));
    mouse.MouseClick();
    EXPECT_EQ(browser_.WaitForOpened(1), "http://" + server_.Host() + "/galmer/customscript.htm\n");
    EXPECT_EQ(wxWindow::FindFocus(), main_->edtOverdTitle);
}

TEST_F(LayoutTest, TheAboutWindowsLinksTakeNoFocus)
{
    Tinfobox* about = wxGetApp().infobox;
    std::vector<GtkWidget*> visited;
    GtkWidget* beforeClick = nullptr;
    GtkWidget* afterClick = nullptr;
    about->CallAfter([&] {
        about->Raise();  // no window manager activates it here
        PumpFor(std::chrono::milliseconds(200));
        visited = TabThrough(about, about->OKButton, 6);
        beforeClick = gtk_window_get_focus(GTK_WINDOW(about->GetHandle()));
        wxUIActionSimulator mouse;
        mouse.MouseMove(about->SpeedButton1->GetScreenRect().GetPosition() + wxPoint(30, 15));
        mouse.MouseClick();
        browser_.WaitForOpened(1);
        afterClick = gtk_window_get_focus(GTK_WINDOW(about->GetHandle()));
        about->EndModal(wxID_OK);
    });
    main_->About1Click();  // modal; returns when closed
    EXPECT_TRUE(Visited(visited, about->OKButton));
    EXPECT_FALSE(Visited(visited, about->spdWebLnk));
    EXPECT_FALSE(Visited(visited, about->SpeedButton1));
    EXPECT_EQ(afterClick, beforeClick);
    EXPECT_EQ(browser_.Opened(), "http://" + server_.Host() + "/dealer.htm\n");
}

}  // namespace
