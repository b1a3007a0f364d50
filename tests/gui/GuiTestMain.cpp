// The main of every GUI test binary: one application object, the window
// descriptions loaded once, assertions turned into test failures.
#include "app/QuilletApp.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class TestApp : public QuilletApp {
public:
    bool OnInit() override
    {
        SetTitle();
        return true;
    }
};

void ThrowOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    throw std::logic_error(wxString::Format("wx assertion %s failed at %s:%d in %s: %s", cond, file, line, func, msg)
                               .ToStdString());
}

}  // namespace

QuilletApp& wxGetApp()
{
    return *static_cast<QuilletApp*>(wxApp::GetInstance());
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    wxSetAssertHandler(ThrowOnAssert);
    LoadWindowDescriptions();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
