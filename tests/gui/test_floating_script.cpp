// The generated gallery script in the real engine: pasted at the end of an
// auction description, its table glides to 3 pixels from the left and 150
// pixels above the bottom of the visible page as the buyer scrolls.
#include "GuiTestSupport.h"

#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "gallery/ScriptGeneration.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

namespace {

class FloatingScriptTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "buyer", wxDefaultPosition, wxSize(900, 700));
        pane_ = new TCppWebBrowser(frame_, "broBuyer");
        pane_->OnDownloadComplete = [this] { loaded_ = true; };
        frame_->Show();
    }
    void TearDown() override { frame_->Destroy(); }

    // Evaluates a script expression in the page and returns its text.
    wxString Evaluate(const wxString& expression)
    {
        wxString result;
        pane_->View()->RunScript("String(" + expression + ")", &result);
        return result;
    }

    ScratchDirectory dir_;
    wxFrame* frame_ = nullptr;
    TCppWebBrowser* pane_ = nullptr;
    bool loaded_ = false;
};

TEST_P(FloatingScriptTest, TheTableSettlesThreePixelsFromTheLeftAnd150AboveTheBottom)
{
    ScriptFields fields;
    fields.edtOverdTitle = "Brass lamp";
    const std::string script = JoinLines(GenerateScript(GetParam(), "110022", fields, false, Hosts{}));
    dir_.Write("auction.htm", "<html><body><div style=\"height:4000px\">An auction description</div>\r\n" + script +
                                  "</body></html>");
    WebTools.NavigateTo(pane_, (dir_.Path() / "auction.htm").string());
    ASSERT_TRUE(WaitUntil([&] { return loaded_; }));

    const wxString table = "document.getElementById('divStayTopLeft').getBoundingClientRect()";
    for (int scrolled : {0, 1500, 600}) {
        Evaluate(wxString::Format("window.scrollTo(0, %d)", scrolled));
        // The table moves an eighth of the way every 10 ms: it is settled within a second or two.
        bool settled = WaitUntil(
            [&] {
                double gap = 0;
                Evaluate("window.innerHeight - " + table + ".top").ToCDouble(&gap);
                return std::abs(gap - 150) < 1.0;
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(settled) << "scrolled to " << scrolled << ": the table's top lies "
                             << Evaluate("window.innerHeight - " + table + ".top") << " px above the bottom";
        EXPECT_EQ(Evaluate(table + ".left"), "3") << "scrolled to " << scrolled;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, FloatingScriptTest, ::testing::Values("5", "4"));

}  // namespace
