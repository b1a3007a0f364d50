// The marketplace gallery in the real program: the style marks and the site
// setting of the "Gallery Items" menu, the item store that rebuilds and
// restarts build from without fetching, and the block laid out by the real
// engine at phone and desktop width.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "browser/WebTools.h"
#include "gallery/Galmer1.h"
#include "gallery/MarketplaceGallery.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/webview.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <sstream>

namespace {

using cull::ItemOutcome;
using cull::ItemOutcomeKind;

class MarketplaceGalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.Write("ses2.ini", server_.HostsSection() +
                                   "[1]\nedtFtrdItmNmbr=110022\nedtOverdTitle=Enter eBay Item Title\n"
                                   "edtFtrdNmb1=https://www.ebay.com/itm/Copper-Kettle/110023\nedtFtrdNmb2=110024\n"
                                   "edtFtrdNmb3=110025\nedtFtrdNmb4=110026\nedtFeat4Txt=More lamps\n"
                                   "edtEbayStoreName=lamp_seller\nedtEbayStoreLink=www.ebay.com/str/lampshop\n");
        Start();
    }
    void TearDown() override
    {
        if (main_) main_->Destroy();
        PumpFor(std::chrono::milliseconds(20));
    }
    void Start()
    {
        wxGetApp().CreateWindows();
        main_ = wxGetApp().frmGalmer;
        main_->Show();
        main_->FormShow();
        PumpFor(std::chrono::milliseconds(200));
    }
    // Closes the main window as the seller does (the fields are saved) and starts it again.
    void Restart()
    {
        main_->Close();
        PumpFor(std::chrono::milliseconds(100));
        Start();
    }
    bool Checked(const char* item) const { return main_->GetMenuBar()->IsChecked(XRCID(item)); }
    void ChooseFromMenu(const std::string& item)
    {
        wxCommandEvent command(wxEVT_MENU, XRCID(item.c_str()));
        command.SetEventObject(main_);
        main_->ProcessWindowEvent(command);
    }
    // Requests for any item page of the loopback server.
    int ItemRequests() const
    {
        int requests = 0;
        for (const char* number : {"110022", "110023", "110024", "110025", "110026"})
            requests += server_.Requests(std::string("/ws/eBayISAPI.dll?ViewItem&item=") + number);
        return requests;
    }

    ScratchDirectory dir_;
    LoopbackServer server_;
    TfrmGalmer* main_ = nullptr;
};

TEST_F(MarketplaceGalleryTest, TheStyleItemsMarkTheActiveStyle)
{
    EXPECT_TRUE(Checked("OneGalleryStyle1"));  // every run starts in style 5
    struct Case {
        const char* name;
        std::function<void()> command;
        const char* marked;
    };
    const Case cases[] = {
        {"Ctrl+M", [&] { main_->MarketplaceGallery1Click(); }, "MarketplaceGallery1"},
        {"Style from 6", [&] { main_->ChangeMiniGalleryStyle1Click(); }, "OneGalleryStyle1"},
        {"Style from 5", [&] { main_->ChangeMiniGalleryStyle1Click(); }, "FourGrabStyle1"},
        {"1Gal / 4 Grab button", [&] { main_->btn1GalClick(); }, "OneGalleryStyle1"},
        {"Four Grab Bag menu item", [&] { ChooseFromMenu("FourGrabStyle1"); }, "FourGrabStyle1"},
        {"1Gal / 4 Grab menu item", [&] { ChooseFromMenu("OneGalleryStyle1"); }, "OneGalleryStyle1"},
        {"Marketplace menu item", [&] { ChooseFromMenu("MarketplaceGallery1"); }, "MarketplaceGallery1"},
    };
    for (const Case& c : cases) {
        c.command();
        for (const char* item : {"OneGalleryStyle1", "FourGrabStyle1", "MarketplaceGallery1"})
            EXPECT_EQ(Checked(item), std::string(item) == c.marked) << c.name << ": " << item;
    }
    EXPECT_EQ(main_->galleryStyle, "6");
    EXPECT_EQ(ItemRequests(), 0);
}

TEST_F(MarketplaceGalleryTest, TheSiteIsKeptInTheSessionFileOnlyOnceChosen)
{
    wxMenuBar* bar = main_->GetMenuBar();
    wxMenu* gallery = bar->GetMenu(bar->FindMenu("Gallery Items"));
    wxMenuItem* sites = gallery->FindItem(XRCID("MarketplaceSite1"));
    ASSERT_TRUE(sites && sites->GetSubMenu());
    EXPECT_EQ(sites->GetItemLabelText(), "Marketplace site");
    EXPECT_EQ(sites->GetSubMenu()->GetMenuItemCount(), 11u);
    EXPECT_EQ(bar->GetLabel(XRCID("MarketplaceSiteUK1")), "United Kingdom (www.ebay.co.uk)");
    EXPECT_TRUE(Checked("MarketplaceSiteUS1"));

    main_->SaveSessionFields();  // a seller who never chooses a site has no section for it
    EXPECT_EQ(dir_.Read("ses2.ini").find("Marketplace"), std::string::npos);

    main_->MarketplaceGallery1Click();
    ChooseFromMenu("MarketplaceSiteUK1");  // rebuilds the gallery on screen for the new site
    EXPECT_TRUE(Checked("MarketplaceSiteUK1"));
    EXPECT_FALSE(Checked("MarketplaceSiteUS1"));
    const std::string uk = main_->ScriptText();
    EXPECT_EQ(CountOf(uk, "href=\"https://www.ebay.co.uk/itm/110022\""), 1u);  // the button: no title or picture yet
    EXPECT_EQ(CountOf(uk, "href=\"https://www.ebay.co.uk/itm/1100"), 5u);
    EXPECT_NE(uk.find("href=\"https://www.ebay.com/str/lampshop\""), std::string::npos);  // typed for the US site
    EXPECT_NE(uk.find("href=\"https://www.ebay.co.uk/sch/i.html?_ssn=lamp_seller\""), std::string::npos);
    EXPECT_EQ(ReadFile(dir_.Path() / "previewWin.htm"), uk);

    Restart();
    const std::string saved = dir_.Read("ses2.ini");
    EXPECT_NE(saved.find("\n[Marketplace]\nSite=UK\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Hosts]"), std::string::npos);
    EXPECT_EQ(main_->Site().code, "UK");
    EXPECT_TRUE(Checked("MarketplaceSiteUK1"));
    main_->MarketplaceGallery1Click();
    EXPECT_EQ(main_->ScriptText(), uk);

    ChooseFromMenu("MarketplaceSiteDE1");
    EXPECT_NE(main_->ScriptText().find(">Jetzt bieten / Sofort-Kaufen</a>"), std::string::npos);
    main_->SaveSessionFields();
    const std::string german = dir_.Read("ses2.ini");
    EXPECT_NE(german.find("\n[Marketplace]\nSite=DE\n"), std::string::npos) << german;
    EXPECT_EQ(CountOf(german, "[Marketplace]"), 1u);
    EXPECT_EQ(ItemRequests(), 0);
}

// The outcomes as the capture run hands them over: the featured item and the
// related ones, one found with nothing, one whose page did not load, one the
// seller's cancel never reached.
std::vector<ItemOutcome> ARun()
{
    auto outcome = [](const char* number, ItemOutcomeKind kind, cull::CapturedItem item, const char* reason) {
        ItemOutcome o;
        o.number = number;
        o.kind = kind;
        o.item = std::move(item);
        o.reason = reason;
        return o;
    };
    return {
        outcome("110022", ItemOutcomeKind::Captured,
                {"Brass lamp &amp; shade", "Restored", "https://i.ebayimg.com/images/g/f/s-l1600.jpg"}, ""),
        outcome("110023", ItemOutcomeKind::Captured, {"Copper kettle", "", "https://i.ebayimg.com/images/g/k/s-l1600.jpg"}, ""),
        outcome("110024", ItemOutcomeKind::NothingFound, {}, "no title or picture in the page"),
        outcome("110025", ItemOutcomeKind::LoadFailed, {}, "Could not connect: Connection refused"),
        outcome("110026", ItemOutcomeKind::NotReached, {}, ""),
    };
}

TEST_F(MarketplaceGalleryTest, ACaptureRunIsStoredAndRebuildsAndRestartsFetchNothing)
{
    main_->MarketplaceGallery1Click();
    main_->TakeCapturedItems(ARun());

    // The featured item's capture goes into the fields, as a single capture writes them.
    EXPECT_EQ(TfrmGalmer::Text(main_->edtOverdTitle), "Brass lamp &amp; shade");
    EXPECT_EQ(TfrmGalmer::Text(main_->edtOverdSbtle), "Restored");
    EXPECT_EQ(TfrmGalmer::Text(main_->edtPicURL), "https://i.ebayimg.com/images/g/f/s-l1600.jpg");
    // Every item reached is in the store.
    const std::string store = dir_.Read("items.ini");
    for (const char* line : {"110022.Title=Brass lamp &amp; shade\n", "110023.Title=Copper kettle\n",
                             "110024.Outcome=NothingFound\n", "110025.Reason=Could not connect: Connection refused\n"})
        EXPECT_NE(store.find(line), std::string::npos) << line;
    EXPECT_EQ(store.find("110026"), std::string::npos);

    const std::string built = main_->ScriptText();
    EXPECT_NE(built.find("<img src=\"https://i.ebayimg.com/images/g/f/s-l500.jpg\" alt=\"Brass lamp &amp; shade\""),
              std::string::npos);
    EXPECT_NE(built.find("<img src=\"https://i.ebayimg.com/images/g/k/s-l500.jpg\" alt=\"Copper kettle\""),
              std::string::npos);
    EXPECT_EQ(CountOf(built, "<img "), 2u);
    EXPECT_EQ(CountOf(built, ">More lamps</a>"), 3u);  // the items without picture: plain links with the caption
    const std::vector<std::string> leftOut = {
        "Item 110024 has no picture: nothing was found in its page (no title or picture in the page)",
        "Item 110025 has no picture: its page did not load (Could not connect: Connection refused)",
        "Item 110026 has no picture: it has not been captured yet (press Process)",
    };
    EXPECT_EQ(main_->LeftOut(), leftOut);
    EXPECT_EQ(ReadFile(dir_.Path() / "previewWin.htm"), built);

    // Update, Style there and back, Ctrl+M: the same gallery, nothing fetched.
    main_->Update1Click();
    EXPECT_EQ(main_->ScriptText(), built);
    main_->ChangeMiniGalleryStyle1Click();
    main_->MarketplaceGallery1Click();
    EXPECT_EQ(main_->ScriptText(), built);

    // A restart: the picture field is never saved, the store stands in for it.
    Restart();
    EXPECT_EQ(TfrmGalmer::Text(main_->edtPicURL), "Enter eBay Item Gallery Picture URL");
    main_->MarketplaceGallery1Click();
    EXPECT_EQ(main_->ScriptText(), built);
    EXPECT_EQ(ItemRequests(), 0);
}

// Process reads the featured field before the capture: a pasted link reaches
// the capture as its number, a default text never reaches it.
TEST_F(MarketplaceGalleryTest, ProcessCapturesTheNumberReadFromTheFeaturedField)
{
    const std::string item = "/ws/eBayISAPI.dll?ViewItem&item=110022";
    server_.Page(item, "<h1 class=\"itemTitle\">Lamp</h1><b>Sub</b></td><td align=\"x\">");
    main_->MarketplaceGallery1Click();
    TfrmGalmer::SetText(main_->edtFtrdItmNmbr, "https://www.ebay.co.uk/itm/Brass-Lamp/110022?hash=x");
    main_->Process1Click();
    EXPECT_EQ(server_.Requests(item), 1);
    EXPECT_EQ(ItemRequests(), 5);  // the four related items are captured in the same run
    EXPECT_EQ(TfrmGalmer::Text(main_->edtOverdTitle), "LAMP");
    EXPECT_NE(main_->ScriptText().find("href=\"https://www.ebay.com/itm/110022\""), std::string::npos);
    EXPECT_NE(dir_.Read("items.ini").find("110022.Title=LAMP\n"), std::string::npos);
    EXPECT_EQ(main_->cullMode, "getGalleryData");

    for (const char* field : {"Enter eBay Item Number", "", "my lamp"}) {
        TfrmGalmer::SetText(main_->edtFtrdItmNmbr, field);
        TfrmGalmer::SetText(main_->edtFtrdNmb1, "Enter eBay Item Link");
        TfrmGalmer::SetText(main_->edtFtrdNmb2, "");
        TfrmGalmer::SetText(main_->edtFtrdNmb3, "");
        TfrmGalmer::SetText(main_->edtFtrdNmb4, "");
        main_->Process1Click();  // nothing to capture: no capture window, the gallery is rebuilt
        EXPECT_EQ(ItemRequests(), 5) << field;
        EXPECT_EQ(main_->ScriptText().find("/itm/\""), std::string::npos) << field;
        EXPECT_EQ(main_->LeftOut().front().rfind("Featured eBay Item left out: ", 0), 0u) << field;
    }
}

TEST_F(MarketplaceGalleryTest, ARunThatCannotSaveItsStoreStillShowsItsGalleryAndSaysWhy)
{
    std::filesystem::create_directory(dir_.Path() / "items.ini");  // nothing can replace it
    main_->MarketplaceGallery1Click();
    try {
        main_->TakeCapturedItems(ARun());
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to ./items.ini");
    }
    EXPECT_NE(main_->ScriptText().find("alt=\"Copper kettle\""), std::string::npos);
    EXPECT_NE(ReadFile(dir_.Path() / "previewWin.htm").find("alt=\"Copper kettle\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// The block in the real engine, at phone width and at desktop width.

// A picture far larger than the block, portrait, served from the loopback server.
std::string LargePortraitPicture()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"1600\">"
           "<rect width=\"1200\" height=\"1600\" fill=\"#3366cc\"/></svg>";
}

TEST(MarketplaceGalleryLayout, TwoPicturesAcrossOnAPhoneFourOnADesktopAndNoSidewaysScrolling)
{
    ScratchDirectory dir;
    LoopbackServer server;
    server.Page("/big.svg", LargePortraitPicture(), "image/svg+xml");
    const std::string picture = "http://" + server.Host() + "/big.svg";

    ScriptFields fields;
    fields.edtFtrdItmNmbr = "250123456789";
    fields.edtOverdTitle = "Antique brass oil lamp " + std::string(90, 'W');
    fields.edtOverdSbtle = "Restored, working wick, original chimney, ships insured worldwide";
    fields.edtPicURL = picture;
    fields.edtFtrdNmb1 = "250123456001";
    fields.edtFtrdNmb2 = "250123456002";
    fields.edtFtrdNmb3 = "250123456003";
    fields.edtFtrdNmb4 = "250123456004";
    fields.edtFeat4Txt = "More lamps and lanterns from my shop";
    fields.edtEbayStoreLink = "https://www.ebay.com/str/lampshop";
    fields.edtStrLinkTxt = "Visit my store for more antique lighting and spare parts";
    fields.edtEbayStoreName = "lamp_seller";
    ItemStore store;
    std::vector<ItemOutcome> run;
    for (const char* number : {"250123456001", "250123456002", "250123456003", "250123456004"}) {
        ItemOutcome outcome;
        outcome.number = number;
        outcome.kind = ItemOutcomeKind::Captured;
        outcome.item = {std::string("Item ") + number, "", picture};
        run.push_back(outcome);
    }
    RecordRun(store, run, "2026-12-13T06:40:00Z");
    std::string block = JoinLines(BuildMarketplaceGallery(fields, SiteForCode("US"), store).lines);
    // The block asks for its pictures over https; the loopback server speaks http.
    for (auto pos = block.find("https://" + server.Host()); pos != std::string::npos;
         pos = block.find("https://" + server.Host(), pos))
        block.erase(pos + 4, 1);

    dir.Write("widths.htm", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"margin:0\">"
                            "<div id=\"w360\" style=\"width:360px\">" + block + "</div>"
                            "<div id=\"w1200\" style=\"width:1200px\">" + block + "</div></body></html>");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "widths", wxDefaultPosition, wxSize(1260, 900));
    auto* pane = new TCppWebBrowser(frame, "broWidths");
    bool loaded = false;
    pane->OnDownloadComplete = [&] { loaded = true; };
    frame->Show();
    WebTools.NavigateTo(pane, (dir.Path() / "widths.htm").string());
    ASSERT_TRUE(WaitUntil([&] { return loaded; }));
    ASSERT_TRUE(WaitUntil([&] { return server.Requests("/big.svg") > 0; }));

    // For each width: the content's width, the right edge of the widest box,
    // the featured picture's box, the related pictures in the first row and in
    // all, and the lowest link.
    const char* measure =
        "(function(id){var w=document.getElementById(id),left=w.getBoundingClientRect().left,widest=0,low=1e9;"
        "w.querySelectorAll('*').forEach(function(e){widest=Math.max(widest,e.getBoundingClientRect().right-left);});"
        "w.querySelectorAll('a').forEach(function(a){low=Math.min(low,a.getBoundingClientRect().height);});"
        "var imgs=w.querySelectorAll('img'),f=imgs[0].getBoundingClientRect(),top=imgs[1].getBoundingClientRect().top,"
        "first=0;for(var i=1;i<imgs.length;++i){if(Math.abs(imgs[i].getBoundingClientRect().top-top)<1)++first;}"
        "return [w.scrollWidth,Math.ceil(widest),Math.round(f.width),Math.round(f.height),first,imgs.length-1,"
        "Math.floor(low),imgs[0].complete&&imgs[0].naturalWidth].join(' ');})";
    struct Width {
        const char* id;
        long width;
        long across;
    };
    for (const Width& w : {Width{"w360", 360, 2}, Width{"w1200", 1200, 4}}) {
        wxString result;
        ASSERT_TRUE(pane->View()->RunScript(wxString(measure) + "('" + w.id + "')", &result));
        std::istringstream numbers(result.utf8_string());
        long scrollWidth = 0, widest = 0, pictureWidth = 0, pictureHeight = 0, firstRow = 0, related = 0, lowestLink = 0,
             loadedWidth = 0;
        numbers >> scrollWidth >> widest >> pictureWidth >> pictureHeight >> firstRow >> related >> lowestLink >>
            loadedWidth;
        ASSERT_FALSE(numbers.fail()) << result;
        SCOPED_TRACE(std::string(w.id) + ": " + result.utf8_string());
        EXPECT_LE(scrollWidth, w.width) << "sideways scrolling";
        EXPECT_LE(widest, w.width);
        EXPECT_LE(pictureWidth, 300);  // the featured picture: at most about 300 px on its long side
        EXPECT_LE(pictureHeight, 300);
        EXPECT_GT(pictureWidth, 200);
        EXPECT_GT(loadedWidth, 0) << "the picture did not load";
        EXPECT_EQ(related, 4);
        EXPECT_EQ(firstRow, w.across);
        EXPECT_GE(lowestLink, 44) << "a tap target lower than 44 px";
    }
    frame->Destroy();
    PumpFor(std::chrono::milliseconds(20));
}

}  // namespace
