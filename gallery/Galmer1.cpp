#include "gallery/Galmer1.h"

#include "base/Errors.h"
#include "base/Utf8Text.h"
#include "browser/Address.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "capture/Cullwindow.h"
#include "gallery/BuyersView.h"
#include "gallery/FieldReading.h"
#include "gallery/GalleryTemplates.h"
#include "gallery/MarketplaceGallery.h"
#include "gallery/ScriptGeneration.h"
#include "info/Infobox.h"
#include "info/LinkButton.h"
#include "info/VersionText.h"
#include "info/WebLinks.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <gtk/gtk.h>

#include <exception>
#include <fstream>
#include <utility>

namespace {

// A saved text field: its control, which is also its key, and its default text.
struct SavedField {
    wxTextCtrl* TfrmGalmer::* control;
    const char* key;
    const char* defaultText;
};

// In the order the fields are written to the session file.
const SavedField kSavedFields[] = {
    {&TfrmGalmer::edtFtrdItmNmbr, "edtFtrdItmNmbr", "Enter eBay Item Number"},
    {&TfrmGalmer::edtOverdLink, "edtOverdLink", "Enter eBay Item Link"},
    {&TfrmGalmer::edtOverdTitle, "edtOverdTitle", "Enter eBay Item Title"},
    {&TfrmGalmer::edtOverdSbtle, "edtOverdSbtle", "Enter eBay Item Subtitle"},
    {&TfrmGalmer::edtFtrdNmb1, "edtFtrdNmb1", "Enter eBay Item Link"},
    {&TfrmGalmer::edtFtrdNmb2, "edtFtrdNmb2", "Enter eBay Item Link"},
    {&TfrmGalmer::edtFtrdNmb3, "edtFtrdNmb3", "Enter eBay Item Link"},
    {&TfrmGalmer::edtFtrdNmb4, "edtFtrdNmb4", "Enter eBay Item Link"},
    {&TfrmGalmer::edtEbayStoreName, "edtEbayStoreName", "Enter eBay Store Name"},
    {&TfrmGalmer::edtFeat4Txt, "edtFeat4Txt", "Related Item"},
    {&TfrmGalmer::edtEbayStoreLink, "edtEbayStoreLink", "Enter eBay Store Link"},
    {&TfrmGalmer::edtStrLinkTxt, "edtStrLinkTxt", "Visit eBay Store"},
};

// Fields are read in this order, which differs from the write order in the last two.
const char* const kLoadOrder[] = {
    "edtFtrdItmNmbr", "edtOverdLink", "edtOverdTitle", "edtOverdSbtle", "edtFtrdNmb1", "edtFtrdNmb2",
    "edtFtrdNmb3", "edtFtrdNmb4", "edtEbayStoreName", "edtFeat4Txt", "edtStrLinkTxt", "edtEbayStoreLink",
};

const char kSection[] = "1";
const char kSessionPath[] = "./ses2.ini";
const char kItemStorePath[] = "./items.ini";
// The seller's marketplace site, in a section of its own.
const char kSiteSection[] = "Marketplace";
const char kSiteKey[] = "Site";

// The "Gallery Items" menu item of each style, marked while it is active.
const char* StyleMenuItem(std::string_view style)
{
    if (style == kStyleOneGallery) return "OneGalleryStyle1";
    if (style == kStyleFourGrab) return "FourGrabStyle1";
    if (style == kStyleMarketplace) return "MarketplaceGallery1";
    return nullptr;
}

std::string SiteMenuItem(std::string_view code)
{
    return "MarketplaceSite" + std::string(code) + "1";
}

std::string MemoValue(const std::vector<std::string>& lines)
{
    std::string value;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) value += '\n';
        value += lines[i];
    }
    return value;
}

}  // namespace

TfrmGalmer::TfrmGalmer()
{
    if (!wxXmlResource::Get()->LoadFrame(this, nullptr, "frmGalmer"))
        throw QuilletError("The main window description is missing");
    // The menu bar takes its height out of the client area: give it back.
    const wxSize layoutArea = GetClientSize();
    SetMenuBar(wxXmlResource::Get()->LoadMenuBar("MainMenu1"));
    SetClientSize(layoutArea);
    FindControls();
    FitLabelToBounds(cbAddMaxWindow);
    AttachBrowserPanes();
    DrawLinkButtons();
    BindCommands();

    session_ = std::make_unique<SessionFile>(kSessionPath);
    hosts_ = LoadHosts(*session_);
    itemStore_ = ItemStore::Read(kItemStorePath);
    FillTemplateMemos();
    LoadSessionFields();
    AddSiteMenu();
    Centre();
}

void TfrmGalmer::SetCompanions(TfrmCullWin* cullWin, Tinfobox* infobox)
{
    cullWin_ = cullWin;
    infobox_ = infobox;
}

std::string TfrmGalmer::Text(const wxTextCtrl* field)
{
    const wxString value = field->GetValue();  // the buffer may point into it
    const wxScopedCharBuffer utf8 = value.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

void TfrmGalmer::SetText(wxTextCtrl* field, const std::string& text)
{
    field->ChangeValue(wxString::FromUTF8(utf8::FromLegacy(text)));
}

std::string TfrmGalmer::SellerId() const
{
    return Text(edtEbayStoreName);
}

void TfrmGalmer::WriteCapturedFields(const std::string& title, const std::string& subtitle,
                                     const std::string& picture)
{
    ShowCapturedItem(cull::CapturedItem{title, subtitle, picture});
}

void TfrmGalmer::ShowCapturedItem(const cull::CapturedItem& item)
{
    SetText(edtOverdTitle, item.title);
    SetText(edtOverdSbtle, item.subtitle);
    SetText(edtPicURL, item.picture);
}

void TfrmGalmer::FindControls()
{
    auto edit = [this](const char* name) { return XRCCTRL(*this, name, wxTextCtrl); };
    auto button = [this](const char* name) { return XRCCTRL(*this, name, wxButton); };
    gbPreviewWindow = XRCCTRL(*this, "gbPreviewWindow", wxStaticBox);
    GroupBox1 = XRCCTRL(*this, "GroupBox1", wxStaticBox);
    edtFtrdItmNmbr = edit("edtFtrdItmNmbr");
    edtOverdLink = edit("edtOverdLink");
    edtOverdTitle = edit("edtOverdTitle");
    edtOverdSbtle = edit("edtOverdSbtle");
    edtPicURL = edit("edtPicURL");
    edtFtrdNmb1 = edit("edtFtrdNmb1");
    edtFtrdNmb2 = edit("edtFtrdNmb2");
    edtFtrdNmb3 = edit("edtFtrdNmb3");
    edtFtrdNmb4 = edit("edtFtrdNmb4");
    edtFeat4Txt = edit("edtFeat4Txt");
    edtEbayStoreName = edit("edtEbayStoreName");
    edtStrLinkTxt = edit("edtStrLinkTxt");
    edtEbayStoreLink = edit("edtEbayStoreLink");
    cbAddMaxWindow = XRCCTRL(*this, "cbAddMaxWindow", wxCheckBox);
    m1Gal4GrbTemplate = edit("m1Gal4GrbTemplate");
    m4GrabTemplate = edit("m4GrabTemplate");
    mWinMax = edit("mWinMax");
    mScript = edit("mScript");
    btnPrcs = button("btnPrcs");
    btnShowScriptWin = button("btnShowScriptWin");
    btnQuickStart = button("btnQuickStart");
    btnStyle = button("btnStyle");
    btnList = button("btnList");
    btn1Gal = button("btn1Gal");
    btn4Grab = button("btn4Grab");
    btnMarketplace = button("btnMarketplace");
    spdWebLnk = button("spdWebLnk");
}

// The window description holds placeholders where the browser panes go; each
// pane takes its placeholder's bounds and place in the tab order.
static wxWindow* Placeholder(wxWindow* frame, const char* name)
{
    // The toolkit names an unknown control's placeholder after it, with "_container".
    wxWindow* placeholder = wxWindow::FindWindowByName(std::string(name) + "_container", frame);
    if (!placeholder) throw QuilletError(std::string("The window description lacks ") + name);
    return placeholder;
}

// A caption wider than its control's bounds makes GTK complain on standard
// error at every layout: the check box's 19-pixel caption, with the margins
// the theme puts on both sides of it, is a few pixels wider than 185. The
// margin after the text goes first; a font wider still shrinks by half points.
void TfrmGalmer::FitLabelToBounds(wxWindow* control)
{
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(control->GetHandle())); label && GTK_IS_LABEL(label)) {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "label { margin-right: 0; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        control->InvalidateBestSize();
    }
    constexpr double kSmallestPoints = 6;
    const wxSize bounds = control->GetSize();
    wxFont font = control->GetFont();
    while (font.GetFractionalPointSize() > kSmallestPoints &&
           (control->GetBestSize().x > bounds.x || control->GetBestSize().y > bounds.y)) {
        font.SetFractionalPointSize(font.GetFractionalPointSize() - 0.5);
        control->SetFont(font);
        control->InvalidateBestSize();
    }
    control->SetSize(bounds);
}

void TfrmGalmer::AttachBrowserPanes()
{
    wxWindow* prev = Placeholder(this, "broPrev");
    broPrev = new TCppWebBrowser(prev->GetParent(), "broPrev");
    broPrev->SetSize(prev->GetRect());
    broPrev->MoveAfterInTabOrder(prev);
    prev->Destroy();

    // The sponsor pane sits in a panel covering the group box's client area,
    // which clips the pane where it reaches past the box.
    wxWindow* ads = Placeholder(this, "broAds");
    auto* adsArea = new wxPanel(ads->GetParent(), wxID_ANY, ads->GetPosition(), ads->GetSize(), wxBORDER_NONE,
                                "GroupBox1Client");
    adsArea->MoveAfterInTabOrder(ads);
    ads->Destroy();
    broAds = new TCppWebBrowser(adsArea, "broAds");
    adsClientArea_ = wxRect(wxPoint(0, 0), adsArea->GetClientSize());
    broAds->OnDocumentComplete = [this](const wxString&) { FormResize(); };
    FormResize();
}

void TfrmGalmer::DrawLinkButtons()
{
    ShowAsLink(spdWebLnk, spdWebLnk->GetLabel());
}

void TfrmGalmer::BindCommands()
{
    auto onMenu = [this](const char* item, void (TfrmGalmer::*command)()) {
        Bind(wxEVT_MENU, [this, command](wxCommandEvent&) { (this->*command)(); }, XRCID(item));
    };
    auto onButton = [this](wxButton* button, void (TfrmGalmer::*command)()) {
        button->Bind(wxEVT_BUTTON, [this, command](wxCommandEvent&) { (this->*command)(); });
    };
    onMenu("Exit1", &TfrmGalmer::Exit1Click);
    onMenu("Process1", &TfrmGalmer::Process1Click);
    onMenu("ShowListOfActiveZazozurs1", &TfrmGalmer::ShowListOfActiveZazozurs1Click);
    onMenu("Update1", &TfrmGalmer::Update1Click);
    onMenu("ChangeMiniGalleryStyle1", &TfrmGalmer::ChangeMiniGalleryStyle1Click);
    onMenu("OneGalleryStyle1", &TfrmGalmer::btn1GalClick);
    onMenu("FourGrabStyle1", &TfrmGalmer::btn4GrabClick);
    onMenu("MarketplaceGallery1", &TfrmGalmer::MarketplaceGallery1Click);
    onMenu("HelpMarketplaceGallery1", &TfrmGalmer::MarketplaceGallery1Click);
    onMenu("HelpBuyersView1", &TfrmGalmer::PreviewAsBuyersSeeIt1Click);
    onMenu("PreviewAsBuyersSeeIt1", &TfrmGalmer::PreviewAsBuyersSeeIt1Click);
    onMenu("AddZazozurMax1", &TfrmGalmer::AddZazozurMax1Click);
    onMenu("GetScript1", &TfrmGalmer::GetScript1Click);
    onMenu("SaveAllFields1", &TfrmGalmer::SaveAllFields1Click);
    onMenu("About1", &TfrmGalmer::About1Click);
    onButton(btnPrcs, &TfrmGalmer::Process1Click);
    onButton(btnShowScriptWin, &TfrmGalmer::GetScript1Click);
    onButton(btnStyle, &TfrmGalmer::ChangeMiniGalleryStyle1Click);
    onButton(btnList, &TfrmGalmer::ShowListOfActiveZazozurs1Click);
    onButton(btn1Gal, &TfrmGalmer::btn1GalClick);
    onButton(btn4Grab, &TfrmGalmer::btn4GrabClick);
    onButton(btnMarketplace, &TfrmGalmer::btnMarketplaceClick);

    for (const WebLink& link : WebLinks()) {
        for (const char* item : link.menuItems)
            if (item) Bind(wxEVT_MENU, [this, &link](wxCommandEvent&) { OpenLink(link.path); }, XRCID(item));
    }
    btnQuickStart->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenLink(kQuickStartPath); });
    spdWebLnk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenLink(kCustomScriptPath); });

    Bind(wxEVT_CHAR_HOOK, &TfrmGalmer::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &TfrmGalmer::FormClose, this);
    Bind(wxEVT_SIZE, &TfrmGalmer::OnSize, this);
}

// "Marketplace site", below the buyers' view: one radio item per site of the table.
void TfrmGalmer::AddSiteMenu()
{
    wxMenuBar* bar = GetMenuBar();
    wxMenu* gallery = bar->GetMenu(bar->FindMenu("Gallery Items"));
    size_t after = 0;
    if (!gallery || !gallery->FindChildItem(XRCID("PreviewAsBuyersSeeIt1"), &after))
        throw QuilletError("The main menu lacks PreviewAsBuyersSeeIt1");
    auto* sites = new wxMenu;
    for (const MarketplaceSite& site : MarketplaceSites()) {
        const int id = XRCID(SiteMenuItem(site.code).c_str());
        sites->AppendRadioItem(id, wxString::FromUTF8(std::string(site.name) + " (" + std::string(site.host) + ")"));
        const std::string code(site.code);
        Bind(wxEVT_MENU, [this, code](wxCommandEvent&) { ChooseMarketplaceSite(code); }, id);
    }
    sites->Check(XRCID(SiteMenuItem(Site().code).c_str()), true);
    gallery->Insert(after + 1, XRCID("MarketplaceSite1"), "Marketplace site", sites);
}

void TfrmGalmer::ChooseMarketplaceSite(std::string_view code)
{
    if (!IsSiteCode(code)) return;
    siteCode_ = std::string(SiteForCode(code).code);
    GetMenuBar()->Check(XRCID(SiteMenuItem(siteCode_).c_str()), true);
    if (scriptBuilt_ && galleryStyle == kStyleMarketplace) RebuildMarketplaceGallery();
}

void TfrmGalmer::FillTemplateMemos()
{
    m1Gal4GrbTemplate->ChangeValue(wxString::FromUTF8(MemoValue(TemplateLines("5", hosts_.maker))));
    m4GrabTemplate->ChangeValue(wxString::FromUTF8(MemoValue(TemplateLines("4", hosts_.maker))));
    mWinMax->ChangeValue(wxString::FromUTF8(MemoValue(WindowMaxLines())));
}

void TfrmGalmer::LoadSessionFields()
{
    for (const char* key : kLoadOrder) {
        for (const SavedField& field : kSavedFields) {
            if (std::string_view(field.key) == key)
                SetText(this->*field.control, session_->ReadString(kSection, key, field.defaultText));
        }
    }
    cbAddMaxWindow->SetValue(session_->ReadInteger(kSection, "cbAddMaxWindow", 0) != 0);
    siteCode_ = session_->ReadString(kSiteSection, kSiteKey, "");
}

void TfrmGalmer::SaveSessionFields()
{
    session_ = std::make_unique<SessionFile>(kSessionPath);
    // One write for every section, so that a save cut short leaves no mix of old and new.
    KeyValues keys{{"1", "test"}};
    for (const SavedField& field : kSavedFields) keys.emplace_back(field.key, Text(this->*field.control));
    keys.emplace_back("cbAddMaxWindow", cbAddMaxWindow->GetValue() ? "1" : "0");
    std::vector<SectionValues> sections{{kSection, keys}};
    // Only a seller who chose a site (now or in an earlier run) has the section.
    if (!siteCode_.empty()) sections.push_back({kSiteSection, {{kSiteKey, siteCode_}}});
    session_->WriteSections(sections);
}

void TfrmGalmer::FormShow()
{
    if (!firstShow_) return;
    edtFtrdItmNmbr->SetFocus();
    WebTools.NavigateTo(broPrev, StartPagePath(RunningProgramPath()));
    WebTools.NavigateTo(broAds, hosts_.maker + kSponsorPagePath);
    firstShow_ = false;
}

void TfrmGalmer::FormClose(wxCloseEvent& event)
{
    // A refused save is reported; the window still closes, since staying open
    // would not make the directory writable.
    RunGuarded([this] { SaveSessionFields(); });
    event.Skip();
}

std::string TfrmGalmer::ScriptText() const
{
    return JoinLines(scriptLines_);
}

void TfrmGalmer::SetScriptLines(std::vector<std::string> lines)
{
    scriptLines_ = std::move(lines);
    mScript->ChangeValue(wxString::FromUTF8(utf8::FromLegacy(MemoValue(scriptLines_))));
}

std::string TfrmGalmer::WritePreviewFile() const
{
    const std::string path = CurrentDirectoryFile("previewWin.htm");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string text = ScriptText();
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
        throw QuilletError("Cannot create file " + path);
    return path;
}

void TfrmGalmer::Process1Click()
{
    ShowActiveStyle();
    if (galleryStyle == kStyleMarketplace) {
        ProcessMarketplaceGallery();
        return;
    }
    // The template of the style, with the featured link in it.
    SetScriptLines(TemplateLines(galleryStyle, hosts_.maker));
    featuredLink = ItemViewAddress(hosts_.item, Text(edtFtrdItmNmbr));
    SetText(edtOverdLink, featuredLink);
    const std::string begun = BeginScript(scriptLines_, featuredLink);

    // The capture may fill title, subtitle and picture from the item page.
    if (cullMode != "don'tCull") {
        cullMode = "getGalleryData";
        cullWin_->RunModal();
    }
    cullMode = "getGalleryData";

    const std::string filled = FillScript(begun, CurrentFields(), hosts_.item);
    SetScriptLines(FinishScript(filled, cbAddMaxWindow->GetValue()));
    leftOut_.clear();
    ShowBuiltScript();
}

// Every field is read before anything is captured, so that neither a default
// text nor a pasted link ever reaches the capture's address.
void TfrmGalmer::ProcessMarketplaceGallery()
{
    const ScriptFields fields = CurrentFields();
    featuredLink = ItemViewAddress(hosts_.item, ReadItemNumber(fields.edtFtrdItmNmbr).value);
    SetText(edtOverdLink, featuredLink);
    const bool capture = cullMode != "don'tCull";
    cullMode = "getGalleryData";
    const std::vector<std::string> numbers = ItemsToCapture(fields);
    if (capture && !numbers.empty())
        TakeCapturedItems(cullWin_->CaptureItems(numbers));
    else
        RebuildMarketplaceGallery();
}

void TfrmGalmer::TakeCapturedItems(const std::vector<cull::ItemOutcome>& outcomes)
{
    const FieldReading featured = ReadItemNumber(Text(edtFtrdItmNmbr));
    for (const cull::ItemOutcome& outcome : outcomes) {
        if (featured.Usable() && outcome.number == featured.value && outcome.kind == cull::ItemOutcomeKind::Captured) {
            ShowCapturedItem(outcome.item);
            break;
        }
    }
    RecordRun(itemStore_, outcomes, CaptureTimeNow());
    // What was captured is saved even when the preview file cannot be written.
    std::exception_ptr rebuildFailure;
    try {
        RebuildMarketplaceGallery();
    } catch (...) {
        rebuildFailure = std::current_exception();
    }
    itemStore_.Save(kItemStorePath);
    if (rebuildFailure) std::rethrow_exception(rebuildFailure);
}

void TfrmGalmer::RebuildMarketplaceGallery()
{
    MarketplaceGallery gallery = BuildMarketplaceGallery(CurrentFields(), Site(), itemStore_);
    leftOut_ = std::move(gallery.leftOut);
    SetScriptLines(std::move(gallery.lines));
    ShowBuiltScript();
}

void TfrmGalmer::ShowBuiltScript()
{
    scriptBuilt_ = true;
    // The buyers' view follows the script even when the preview file cannot be written.
    if (buyersView_ && buyersView_->IsShown()) buyersView_->ShowScript(ScriptText(), leftOut_);
    const std::string preview = WritePreviewFile();
    WebTools.NavigateTo(broPrev, preview);
}

void TfrmGalmer::ShowActiveStyle()
{
    if (const char* item = StyleMenuItem(galleryStyle)) GetMenuBar()->Check(XRCID(item), true);
}

ScriptFields TfrmGalmer::CurrentFields() const
{
    ScriptFields fields;
    fields.edtFtrdItmNmbr = Text(edtFtrdItmNmbr);
    fields.edtOverdLink = Text(edtOverdLink);
    fields.edtOverdTitle = Text(edtOverdTitle);
    fields.edtOverdSbtle = Text(edtOverdSbtle);
    fields.edtPicURL = Text(edtPicURL);
    fields.edtFtrdNmb1 = Text(edtFtrdNmb1);
    fields.edtFtrdNmb2 = Text(edtFtrdNmb2);
    fields.edtFtrdNmb3 = Text(edtFtrdNmb3);
    fields.edtFtrdNmb4 = Text(edtFtrdNmb4);
    fields.edtFeat4Txt = Text(edtFeat4Txt);
    fields.edtEbayStoreLink = Text(edtEbayStoreLink);
    fields.edtStrLinkTxt = Text(edtStrLinkTxt);
    fields.edtEbayStoreName = Text(edtEbayStoreName);
    return fields;
}

void TfrmGalmer::Exit1Click()
{
    Close();
}

void TfrmGalmer::ShowListOfActiveZazozurs1Click()
{
    cullMode = "listZazozurs";
    cullWin_->ShowModeless();
}

void TfrmGalmer::Update1Click()
{
    cullMode = "don'tCull";
    Process1Click();
}

void TfrmGalmer::ChangeMiniGalleryStyle1Click()
{
    galleryStyle = galleryStyle == "5" ? "4" : "5";
    cullMode = "don'tCull";
    Process1Click();
}

void TfrmGalmer::btn1GalClick()
{
    galleryStyle = "4";
    ChangeMiniGalleryStyle1Click();
}

void TfrmGalmer::btn4GrabClick()
{
    galleryStyle = "5";
    ChangeMiniGalleryStyle1Click();
}

void TfrmGalmer::MarketplaceGallery1Click()
{
    galleryStyle = std::string(kStyleMarketplace);
    cullMode = "don'tCull";
    Process1Click();
}

void TfrmGalmer::btnMarketplaceClick()
{
    MarketplaceGallery1Click();
}

void TfrmGalmer::PreviewAsBuyersSeeIt1Click()
{
    if (!buyersView_) buyersView_ = new TfrmBuyersView(this);
    if (scriptBuilt_)
        buyersView_->ShowScript(ScriptText(), leftOut_);
    else
        buyersView_->ShowNothingBuilt();
    buyersView_->Show();
    buyersView_->Raise();
}

void TfrmGalmer::AddZazozurMax1Click()
{
    cbAddMaxWindow->SetValue(!cbAddMaxWindow->GetValue());
}

void TfrmGalmer::GetScript1Click()
{
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(utf8::FromLegacy(ScriptText()))));
        wxTheClipboard->Flush();  // keep the script after the program ends
        wxTheClipboard->Close();
    }
    wxMessageDialog box(this, "Script is now on Windows clipboard and can be pasted at end of your auction description.",
                        "Information", wxOK | wxICON_INFORMATION);
    if (box.ShowModal() == wxID_OK) SaveSessionFields();
}

void TfrmGalmer::SaveAllFields1Click()
{
    wxMessageDialog box(this, "Fields are saved for use in next session.", "Information", wxOK | wxICON_INFORMATION);
    if (box.ShowModal() == wxID_OK) SaveSessionFields();
}

void TfrmGalmer::About1Click()
{
    infobox_->ShowModal();
}

void TfrmGalmer::OpenLink(const char* path)
{
    OpenInBrowser(hosts_.maker + path);
}

void TfrmGalmer::FormResize()
{
    // Fill the group box, then reach 25 pixels further right so the page's
    // vertical scroll bar falls outside the box.
    wxRect bounds = adsClientArea_;
    bounds.width += 25;
    broAds->SetSize(bounds);
}

void TfrmGalmer::OnSize(wxSizeEvent& event)
{
    event.Skip();
    FormResize();
}

// The menu's shortcuts, taken before any field sees the key: GTK edit fields
// would otherwise eat some of them (Ctrl+U clears a field, Shift+Ins pastes).
void TfrmGalmer::OnCharHook(wxKeyEvent& event)
{
    struct Shortcut {
        int modifiers;
        int key;
        const char* item;
    };
    static const Shortcut kShortcuts[] = {
        {wxMOD_CONTROL, 'P', "Process1"},
        {wxMOD_CONTROL, 'L', "ShowListOfActiveZazozurs1"},
        {wxMOD_CONTROL, 'U', "Update1"},
        {wxMOD_CONTROL, 'S', "ChangeMiniGalleryStyle1"},
        {wxMOD_CONTROL, 'M', "MarketplaceGallery1"},
        {wxMOD_CONTROL, 'B', "PreviewAsBuyersSeeIt1"},
        {wxMOD_CONTROL | wxMOD_ALT, 'X', "AddZazozurMax1"},
        {wxMOD_CONTROL, 'G', "GetScript1"},
        {wxMOD_CONTROL | wxMOD_ALT, 'S', "SaveAllFields1"},
        {wxMOD_SHIFT, WXK_INSERT, "Visit1"},
        {wxMOD_SHIFT, WXK_NUMPAD_INSERT, "Visit1"},
    };
    for (const Shortcut& shortcut : kShortcuts) {
        if (event.GetModifiers() == shortcut.modifiers && event.GetKeyCode() == shortcut.key) {
            wxCommandEvent command(wxEVT_MENU, XRCID(shortcut.item));
            command.SetEventObject(this);
            // The key is used up however the command ends: an error escaping
            // here would leave it unhandled, and the menu accelerator and the
            // field would run the command again.
            RunGuarded([&] { ProcessWindowEvent(command); });
            return;
        }
    }
    event.Skip();
}
