#pragma once
// The buyers' view: a modeless window that shows a script the way the
// marketplace shows a description (see marketplace/BuyersPage.h), with the
// check's findings beside it. The main window feeds it every rebuilt script
// while it is open.
#include <wx/frame.h>

#include <functional>
#include <string>
#include <vector>

class wxWebView;
class wxWebViewEvent;
class wxCloseEvent;
typedef struct _WebKitWebView WebKitWebView;

class TfrmBuyersView : public wxFrame {
public:
    explicit TfrmBuyersView(wxWindow* owner);
    ~TfrmBuyersView() override;

    // Checks `script` and shows it framed, replacing what the view showed,
    // with what the program left out of it (`leftOut`, plain words).
    void ShowScript(const std::string& script, const std::vector<std::string>& leftOut = {});
    // Says that nothing has been built yet.
    void ShowNothingBuilt();

    // The script of the last ShowScript.
    const std::string& ShownScript() const { return shownScript_; }

    // Raised once the page of the last ShowScript is in the view.
    std::function<void()> OnPageShown;

    wxWebView* broBuyers = nullptr;

private:
    void LoadPage(std::string page);
    void LoadNext();
    void OnLoaded(wxWebViewEvent& event);
    WebKitWebView* Native() const;
    void OnNewWindow(wxWebViewEvent& event);
    void OnClose(wxCloseEvent& event);

    std::string shownScript_;
    std::string nextPage_;      // a page waiting for the view's load under way to end
    bool loading_ = true;       // the view's own blank page comes first
    bool pageWaiting_ = false;
    bool ownPageLoading_ = false;
    unsigned long policyHandler_ = 0;
};
