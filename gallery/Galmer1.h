#pragma once
// The main window: the seller's fields, the script preview, the sponsor pane
// and the menu. Built from its window description; the text rules it applies
// live in the core (session file, templates, script generation).
#include "base/Hosts.h"
#include "capture/CaptureHost.h"
#include "capture/ItemRun.h"
#include "gallery/ItemStore.h"
#include "gallery/MarketplaceSites.h"
#include "gallery/ScriptGeneration.h"
#include "gallery/SessionFile.h"

#include <wx/frame.h>
#include <wx/gdicmn.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxStaticBox;
class wxTextCtrl;
class wxKeyEvent;
class wxCloseEvent;
class wxSizeEvent;
class TCppWebBrowser;
class TfrmCullWin;
class Tinfobox;
class TfrmBuyersView;

class TfrmGalmer : public wxFrame, public CaptureHost {
public:
    TfrmGalmer();

    // Windows created after this one, which the commands reach.
    void SetCompanions(TfrmCullWin* cullWin, Tinfobox* infobox);

    // Shared window state, read and written by the capture window too.
    std::string featuredLink;
    std::string cullMode;
    std::string galleryStyle = "5";

    const Hosts& HostsInUse() const override { return hosts_; }

    // What the capture window reads and writes.
    std::string CaptureMode() const override { return cullMode; }
    std::string FeaturedLink() const override { return featuredLink; }
    std::string SellerId() const override;
    void WriteCapturedFields(const std::string& title, const std::string& subtitle,
                             const std::string& picture) override;

    // A field's text as UTF-8, and setting it.
    static std::string Text(const wxTextCtrl* field);
    static void SetText(wxTextCtrl* field, const std::string& text);

    void SaveSessionFields();
    void FormShow();

    // What a capture run of the marketplace gallery came to: the featured
    // item's title, subtitle and picture go into the fields (as a single
    // capture writes them), every item into the item store, which is saved,
    // and the gallery is rebuilt from it.
    void TakeCapturedItems(const std::vector<cull::ItemOutcome>& outcomes);

    // The marketplace site buyers' links go to: the seller's choice, kept in
    // ses2.ini once made; the United States site until then.
    const MarketplaceSite& Site() const { return SiteForCode(siteCode_); }
    // Chooses the site by its code ("UK", ...), rebuilding a marketplace gallery on screen.
    void ChooseMarketplaceSite(std::string_view code);

    // What the last marketplace gallery left out and why; empty for the older styles.
    const std::vector<std::string>& LeftOut() const { return leftOut_; }

    // The commands.
    void Process1Click();
    void Exit1Click();
    void ShowListOfActiveZazozurs1Click();
    void Update1Click();
    void ChangeMiniGalleryStyle1Click();
    void btn1GalClick();
    void btn4GrabClick();
    void btnMarketplaceClick();
    void MarketplaceGallery1Click();
    void PreviewAsBuyersSeeIt1Click();
    void AddZazozurMax1Click();
    void GetScript1Click();
    void SaveAllFields1Click();
    void About1Click();
    void FormResize();

    // The script as Get Script copies it: every line followed by CR LF.
    std::string ScriptText() const;
    const std::vector<std::string>& ScriptLines() const { return scriptLines_; }

    // The buyers' view window, made by its first showing; null until then.
    TfrmBuyersView* BuyersView() const { return buyersView_; }

    // Controls, under their control names.
    wxStaticBox* gbPreviewWindow = nullptr;
    wxStaticBox* GroupBox1 = nullptr;
    TCppWebBrowser* broPrev = nullptr;
    TCppWebBrowser* broAds = nullptr;
    wxTextCtrl* edtFtrdItmNmbr = nullptr;
    wxTextCtrl* edtOverdLink = nullptr;
    wxTextCtrl* edtOverdTitle = nullptr;
    wxTextCtrl* edtOverdSbtle = nullptr;
    wxTextCtrl* edtPicURL = nullptr;
    wxTextCtrl* edtFtrdNmb1 = nullptr;
    wxTextCtrl* edtFtrdNmb2 = nullptr;
    wxTextCtrl* edtFtrdNmb3 = nullptr;
    wxTextCtrl* edtFtrdNmb4 = nullptr;
    wxTextCtrl* edtFeat4Txt = nullptr;
    wxTextCtrl* edtEbayStoreName = nullptr;
    wxTextCtrl* edtStrLinkTxt = nullptr;
    wxTextCtrl* edtEbayStoreLink = nullptr;
    wxCheckBox* cbAddMaxWindow = nullptr;
    wxTextCtrl* m1Gal4GrbTemplate = nullptr;
    wxTextCtrl* m4GrabTemplate = nullptr;
    wxTextCtrl* mWinMax = nullptr;
    wxTextCtrl* mScript = nullptr;
    wxButton* btnPrcs = nullptr;
    wxButton* btnShowScriptWin = nullptr;
    wxButton* btnQuickStart = nullptr;
    wxButton* btnStyle = nullptr;
    wxButton* btnList = nullptr;
    wxButton* btn1Gal = nullptr;
    wxButton* btn4Grab = nullptr;
    wxButton* btnMarketplace = nullptr;
    wxButton* spdWebLnk = nullptr;

private:
    void FindControls();
    static void FitLabelToBounds(wxWindow* control);
    void AttachBrowserPanes();
    void DrawLinkButtons();
    void BindCommands();
    void AddSiteMenu();
    void FillTemplateMemos();
    void LoadSessionFields();
    void ShowActiveStyle();
    void ProcessMarketplaceGallery();
    void RebuildMarketplaceGallery();
    void ShowCapturedItem(const cull::CapturedItem& item);
    void ShowBuiltScript();
    void SetScriptLines(std::vector<std::string> lines);
    std::string WritePreviewFile() const;  // the file's path
    ScriptFields CurrentFields() const;
    void FormClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void OpenLink(const char* path);

    std::unique_ptr<SessionFile> session_;
    Hosts hosts_;
    bool firstShow_ = true;
    std::vector<std::string> scriptLines_{"mScript"};
    wxRect adsClientArea_;  // the sponsor group box's client area
    TfrmCullWin* cullWin_ = nullptr;
    Tinfobox* infobox_ = nullptr;
    TfrmBuyersView* buyersView_ = nullptr;
    ItemStore itemStore_;
    std::string siteCode_;  // as read from or written to ses2.ini; empty until chosen
    std::vector<std::string> leftOut_;
    bool scriptBuilt_ = false;
};
