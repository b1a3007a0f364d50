// The main window's commands: real key presses into the running window, the
// style switches, Window Max, Get Script to the real clipboard, Save All Fields.
#include "GuiTestSupport.h"

#include "app/QuilletApp.h"
#include "browser/CppWebBrowser.h"
#include "capture/Cullwindow.h"
#include "gallery/Galmer1.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <future>

namespace {

// Each test gets a fresh session file and freshly created windows, with the main window shown and,
// if possible, active; every test below relies on the item number 110022 and the title Brass lamp
// from the [1] section.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hosts section comes from the loopback server, so the program's requests reach it and
        // can be counted with server_.Requests; the session file must exist before CreateWindows
        // and FormShow, because the tests find its values already in the fields and the script.
        dir_.Write("ses2.ini", server_.HostsSection() +
                                   "[1]\nedtFtrdItmNmbr=110022\nedtOverdTitle=Brass lamp\nedtOverdSbtle=\n");
        wxGetApp().CreateWindows();
        main_ = wxGetApp().frmGalmer;
        main_->Show();
        main_->Raise();
        main_->FormShow();
        // The result of WaitUntil is ignored, so a window that never becomes active does not fail
        // here; the 200 ms pump lets pending show and focus events run before a test presses keys.
        WaitUntil([&] { return main_->IsActive(); }, std::chrono::seconds(3));
        PumpFor(std::chrono::milliseconds(200));
    }
    void TearDown() override
    {
        // main_ stays null if SetUp failed before assigning it; the short pump lets the deferred
        // wx destruction of the top-level window happen before the next test creates new windows.
        if (main_) main_->Destroy();
        PumpFor(std::chrono::milliseconds(20));
    }

    // Presses a key combination as a user would, with the focus in the item number field.
    void Press(int key, int modifiers)
    {
        // The focus goes to the item number field so a test can later prove that the key press
        // never reached it: the field must still read 110022.
        main_->edtFtrdItmNmbr->SetFocus();
        PumpFor(std::chrono::milliseconds(50));
        // The simulator sends real input through the platform, so the press passes through
        // accelerators and focus handling just as a user's would; the 200 ms pump afterwards gives
        // the command time to run.
        wxUIActionSimulator keyboard;
        keyboard.Char(key, modifiers);
        PumpFor(std::chrono::milliseconds(200));
    }

    // Reads the system clipboard through the external xclip tool, because the result must come
    // from outside this process.
    static std::string Clipboard()
    {
        // The read runs on another thread so that this thread can keep pumping events while it
        // waits.
        auto reader = std::async(std::launch::async, [] {
            std::string text;
            // If popen fails, or xclip is missing and the shell prints nothing, the result is an
            // empty string; xclip's error output is discarded.
            if (FILE* pipe = popen("xclip -selection clipboard -o 2>/dev/null", "r")) {
                char buffer[4096];
                std::size_t n;
                while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
                pclose(pipe);
            }
            return text;
        });
        // This process owns the clipboard, so it must answer while xclip asks.
        WaitUntil([&] { return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        // get() cannot block here, since the future was already seen to be ready.
        return reader.get();
    }

    // The fixture owns the scratch directory and the server; main_ points at the application's
    // window, which TearDown destroys.
    ScratchDirectory dir_;
    LoopbackServer server_;
    TfrmGalmer* main_ = nullptr;
};

// The style command toggles between 5 and 4, starting from 5: one click gives style 4 with a
// template that has no ##GAL marker and no featured item, and a second click returns to 5 and
// brings Brass lamp back.
TEST_F(CommandsTest, StyleSwitchesTheTemplateAndTwiceReturns)
{
    main_->ChangeMiniGalleryStyle1Click();
    EXPECT_EQ(main_->galleryStyle, "4");
    EXPECT_EQ(main_->ScriptText().find("##GAL"), std::string::npos);
    EXPECT_EQ(main_->ScriptText().find("Brass lamp"), std::string::npos);  // no featured item in style 4
    EXPECT_EQ(main_->cullMode, "getGalleryData");
    main_->ChangeMiniGalleryStyle1Click();
    EXPECT_EQ(main_->galleryStyle, "5");
    EXPECT_NE(main_->ScriptText().find("Brass lamp"), std::string::npos);
    // Neither switch fetched the featured item's page from the server.
    EXPECT_EQ(server_.Requests("/ws/eBayISAPI.dll?ViewItem&item=110022"), 0);  // never captured
}

// btn1Gal always ends in style 5 and btn4Grab always in style 4, whatever the starting style; each
// press also writes previewWin.htm with exactly the current script text.
TEST_F(CommandsTest, TheStyleButtonsKeepOrSwitchTheStyleWithoutCapturing)
{
    struct Case {
        std::string before;
        void (TfrmGalmer::*button)();
        std::string after;
    };
    const Case cases[] = {
        {"5", &TfrmGalmer::btn1GalClick, "5"},
        {"4", &TfrmGalmer::btn1GalClick, "5"},
        {"5", &TfrmGalmer::btn4GrabClick, "4"},
        {"4", &TfrmGalmer::btn4GrabClick, "4"},
    };
    for (const Case& c : cases) {
        // The style is set directly so that each row starts from its own state rather than from
        // the previous row's result.
        main_->galleryStyle = c.before;
        (main_->*c.button)();
        EXPECT_EQ(main_->galleryStyle, c.after) << "from style " << c.before;
        EXPECT_EQ(main_->cullMode, "getGalleryData");
        EXPECT_EQ(ReadFile(dir_.Path() / "previewWin.htm"), main_->ScriptText());
    }
    EXPECT_EQ(server_.Requests("/ws/eBayISAPI.dll?ViewItem&item=110022"), 0);
}

// The first Update succeeds and shows Brass lamp; then a directory takes the place of
// previewWin.htm. The second Update must throw "Cannot create file" with the full path, yet still
// rebuild the script with the new title and leave the old page in the preview.
TEST_F(CommandsTest, AnUnwritablePreviewFileIsReportedAndThePreviewStays)
{
    main_->Update1Click();
    ASSERT_TRUE(WaitUntil([&] { return main_->broPrev->DocumentText().find("Brass lamp") != std::string::npos; }));
    const std::string shown = main_->broPrev->DocumentText();
    std::filesystem::remove(dir_.Path() / "previewWin.htm");
    std::filesystem::create_directory(dir_.Path() / "previewWin.htm");  // nothing can write the file now

    // ChangeValue raises no text-change event, so only the next Update picks up the new title.
    main_->edtOverdTitle->ChangeValue("Copper kettle");
    try {
        main_->Update1Click();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + (dir_.Path() / "previewWin.htm").string());
    }
    EXPECT_NE(main_->ScriptText().find("Copper kettle"), std::string::npos);  // the script is built
    // The pump gives any late navigation time to happen before the page is compared.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(main_->broPrev->DocumentText(), shown);  // the preview keeps its page
}

// With the scratch directory deleted from under the running window, both Update and the style
// switch must throw with the bare relative name, still build the script, and write neither
// /previewWin.htm nor a recreated directory.
TEST_F(CommandsTest, ProcessInADeletedWorkingDirectoryWritesNoPreviewAnywhere)
{
    const std::filesystem::path atRoot = "/previewWin.htm";
    std::error_code ignored;
    std::filesystem::remove(atRoot, ignored);  // from a run of a program that wrote it there
    std::filesystem::remove_all(dir_.Path());

    for (void (TfrmGalmer::*command)() : {&TfrmGalmer::Update1Click, &TfrmGalmer::ChangeMiniGalleryStyle1Click}) {
        try {
            (main_->*command)();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create file previewWin.htm");
        }
        EXPECT_NE(main_->ScriptText().find("Related Item"), std::string::npos);  // the script is built
        EXPECT_FALSE(std::filesystem::exists(atRoot));
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.Path()));
}

// An exception from a shortcut becomes a box captioned "Error" instead of ending the program; once
// the directory is removed, the same shortcut writes a preview that contains Brass lamp.
TEST_F(CommandsTest, AnErrorFromAKeyPressIsShownInAnErrorBoxAndTheWindowCarriesOn)
{
    std::filesystem::create_directory(dir_.Path() / "previewWin.htm");
    // boxes collects the message boxes shown while it exists, so no real modal box blocks the
    // test.
    MessageBoxes boxes;
    Press('U', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return !boxes.Seen().empty(); }));
    EXPECT_EQ(boxes.Seen()[0].caption, "Error");
    EXPECT_EQ(boxes.Seen()[0].message, "Cannot create file " + (dir_.Path() / "previewWin.htm").string());

    std::filesystem::remove(dir_.Path() / "previewWin.htm");
    Press('U', wxMOD_CONTROL);  // the program goes on working
    EXPECT_TRUE(WaitUntil([&] { return dir_.Read("previewWin.htm").find("Brass lamp") != std::string::npos; }));
}

// A shortcut whose command ends in an error is one key press like any other:
// the command runs once and its error shows once, not again through the menu
// accelerator and the field that had the focus.
TEST_F(CommandsTest, AShortcutWhoseCommandFailsRunsItOnceWithOneErrorBox)
{
    const std::string item = "/ws/eBayISAPI.dll?ViewItem&item=110022";
    // The served item page gives the Process command something to capture, so its requests can be
    // counted.
    server_.Page(item, "<h1 class=\"itemTitle\">Lamp</h1><b>Sub</b></td><td align=\"x\">");
    // Both spellings of the list search are summed, so the count is the same whether the spaces
    // arrive raw or percent-encoded.
    const auto listRequests = [&] {
        return server_.Requests("/ws/search/SaleSearch?sasl=Enter eBay Store Name") +
               server_.Requests("/ws/search/SaleSearch?sasl=Enter%20eBay%20Store%20Name");
    };
    const std::string preview = (dir_.Path() / "previewWin.htm").string();
    // Read-only by its permission bits, which the session file heeds even for root.
    const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read;
    const auto previewUnwritable = [&] { std::filesystem::create_directory(preview); };
    const auto sessionUnwritable = [&] { std::filesystem::permissions(dir_.Path() / "ses2.ini", readOnly); };
    int captures = 0;  // item page requests before the row's key press
    // Opens the list window and waits for its single search request, so that the following Ctrl+P
    // meets a list window that is already visible.
    const auto listShown = [&] {
        main_->ShowListOfActiveZazozurs1Click();
        WaitUntil([&] { return listRequests() == 1; });
    };

    struct Case {
        const char* name;
        std::function<void()> arrange;
        int key;
        int modifiers;
        std::vector<std::string> boxes;  // the messages shown, in order
        std::function<bool()> ranOnce;
    };
    // In each row, boxes lists the exact messages in order. The two session rows show their own
    // information box first and then the write error. ranOnce checks a mark left by exactly one
    // run; for example, Process with the list on screen must add no capture and no second list
    // request.
    const Case cases[] = {
        {"Process, preview unwritable", previewUnwritable, 'P', wxMOD_CONTROL, {"Cannot create file " + preview},
         [&] { return server_.Requests(item) == captures + 1; }},  // one capture
        {"Style, preview unwritable", previewUnwritable, 'S', wxMOD_CONTROL, {"Cannot create file " + preview},
         [&] { return main_->galleryStyle == "4"; }},
        {"Save All Fields, session unwritable", sessionUnwritable, 'S', wxMOD_CONTROL | wxMOD_ALT,
         {"Fields are saved for use in next session.", "Unable to write to ./ses2.ini"}, [] { return true; }},
        {"Get Script, session unwritable", sessionUnwritable, 'G', wxMOD_CONTROL,
         {"Script is now on Windows clipboard and can be pasted at end of your auction description.",
          "Unable to write to ./ses2.ini"},
         [] { return true; }},
        {"Process, list on screen", listShown, 'P', wxMOD_CONTROL, {"Cannot make a visible window modal"},
         [&] { return server_.Requests(item) == captures && listRequests() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The session text and the capture count are taken after arrange, so each row's checks
        // measure only its own key press.
        const std::string before = dir_.Read("ses2.ini");
        captures = server_.Requests(item);
        {
            MessageBoxes boxes;
            Press(c.key, c.modifiers);
            WaitUntil([&] { return boxes.Seen().size() >= c.boxes.size(); }, std::chrono::seconds(10));
            PumpFor(std::chrono::milliseconds(500));  // time for any box too many
            std::vector<std::string> shown;
            for (const MessageBoxes::Shown& box : boxes.Seen()) shown.push_back(box.message.utf8_string());
            EXPECT_EQ(shown, c.boxes);
        }
        EXPECT_TRUE(c.ranOnce());
        // No row may change ses2.ini, whether its save failed or was never attempted.
        EXPECT_EQ(dir_.Read("ses2.ini"), before);
        EXPECT_EQ(TfrmGalmer::Text(main_->edtFtrdItmNmbr), "110022");  // the key never reached the field

        // Undo the arrangement for the next row.
        std::filesystem::remove(preview);
        // Owner read and write are restored so that the later rows and the next test can write the
        // session file again.
        std::filesystem::permissions(dir_.Path() / "ses2.ini", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        wxGetApp().frmCullWin->Close();
        // The Style row left style 4, and the later rows expect to start from 5.
        main_->galleryStyle = "5";
        PumpFor(std::chrono::milliseconds(100));
    }
}

// Window Max only toggles the checkbox and leaves the script alone; the next Update adds a
// JavaScript1.2 block.
TEST_F(CommandsTest, WindowMaxTogglesTheBoxAndShowsAtTheNextProcess)
{
    main_->Update1Click();
    const std::string without = main_->ScriptText();
    main_->AddZazozurMax1Click();
    EXPECT_TRUE(main_->cbAddMaxWindow->GetValue());
    EXPECT_EQ(main_->ScriptText(), without);  // not rebuilt
    main_->Update1Click();
    EXPECT_NE(main_->ScriptText().find("<SCRIPT LANGUAGE=\"JavaScript1.2\">"), std::string::npos);
    // rfind(without, 0) == 0 means the new script begins with the whole old one, so the block is
    // appended after it.
    EXPECT_EQ(main_->ScriptText().rfind(without, 0), 0u);
    main_->AddZazozurMax1Click();
    EXPECT_FALSE(main_->cbAddMaxWindow->GetValue());
}

// Before any Process, the script text is just mScript followed by CRLF; boxes absorbs the
// information box so that no real modal box blocks the test.
TEST_F(CommandsTest, GetScriptBeforeAnyProcessCopiesTheDesignLine)
{
    MessageBoxes boxes;
    main_->GetScript1Click();
    EXPECT_EQ(Clipboard(), "mScript\r\n");
}

// Get Script copies ScriptText exactly, CRLF line ends included, shows a single Information box,
// and, with that box answered OK, saves the fields so that edtFeat4Txt=Lamps reaches ses2.ini.
TEST_F(CommandsTest, GetScriptPutsTheScriptOnTheClipboardAndSavesOnOk)
{
    main_->Update1Click();
    main_->edtFeat4Txt->ChangeValue("Lamps");
    MessageBoxes boxes;
    main_->GetScript1Click();
    // The ASSERT stops the test before boxes.Seen()[0] could index an empty list.
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].caption, "Information");
    EXPECT_EQ(boxes.Seen()[0].message,
              "Script is now on Windows clipboard and can be pasted at end of your auction description.");
    const std::string clip = Clipboard();
    EXPECT_EQ(clip, main_->ScriptText());
    EXPECT_NE(clip.find("</SCRIPT> \r\n \r\n"), std::string::npos);
    EXPECT_NE(dir_.Read("ses2.ini").find("edtFeat4Txt=Lamps"), std::string::npos);
}

// Each Answer is queued right before the command whose box it answers. Cancelling either Get
// Script's box or Save All Fields's box writes nothing, while the third command, with no answer
// queued, saves.
TEST_F(CommandsTest, MessageBoxesClosedOtherwiseSaveNothing)
{
    const std::string before = dir_.Read("ses2.ini");
    main_->edtFeat4Txt->ChangeValue("Lamps");
    MessageBoxes boxes;
    boxes.Answer(wxID_CANCEL);
    main_->GetScript1Click();
    boxes.Answer(wxID_CANCEL);
    main_->SaveAllFields1Click();
    EXPECT_EQ(dir_.Read("ses2.ini"), before);

    main_->SaveAllFields1Click();  // answered OK
    // Three boxes in all: the two cancelled ones and the confirmation.
    ASSERT_EQ(boxes.Seen().size(), 3u);
    EXPECT_EQ(boxes.Seen()[2].message, "Fields are saved for use in next session.");
    EXPECT_NE(dir_.Read("ses2.ini").find("edtFeat4Txt=Lamps"), std::string::npos);
}

// The rows run in order and build on one another. Style and Style again must toggle 4 then 5, the
// box counts grow from 1 to 2, and Process must capture the served page once and set the title to
// LAMP from the page's Lamp.
TEST_F(CommandsTest, EveryShortcutRunsItsCommandWithTheFocusInAField)
{
    MessageBoxes boxes;
    const std::string item = "/ws/eBayISAPI.dll?ViewItem&item=110022";
    server_.Page(item, "<h1 class=\"itemTitle\">Lamp</h1><b>Sub</b></td><td align=\"x\">");
    auto listRequests = [&] {
        return server_.Requests("/ws/search/SaleSearch?sasl=Enter eBay Store Name") +
               server_.Requests("/ws/search/SaleSearch?sasl=Enter%20eBay%20Store%20Name");
    };

    // In order: each row's command leaves a mark that only it leaves.
    struct Shortcut {
        const char* command;
        int key;
        int modifiers;
        std::function<bool()> ran;
    };
    const Shortcut shortcuts[] = {
        {"Update", 'U', wxMOD_CONTROL,
         [&] { return dir_.Read("previewWin.htm").find("Brass lamp") != std::string::npos; }},
        {"Style", 'S', wxMOD_CONTROL, [&] { return main_->galleryStyle == "4"; }},
        {"Style again", 'S', wxMOD_CONTROL, [&] { return main_->galleryStyle == "5"; }},
        {"Window Max", 'X', wxMOD_CONTROL | wxMOD_ALT, [&] { return main_->cbAddMaxWindow->GetValue(); }},
        {"Get Script", 'G', wxMOD_CONTROL,
         [&] { return boxes.Seen().size() == 1 && boxes.Seen()[0].message.StartsWith("Script is now"); }},
        {"Save All Fields", 'S', wxMOD_CONTROL | wxMOD_ALT,
         [&] { return boxes.Seen().size() == 2 && boxes.Seen()[1].message.StartsWith("Fields are saved"); }},
        {"Process", 'P', wxMOD_CONTROL,
         [&] { return server_.Requests(item) == 1 && TfrmGalmer::Text(main_->edtOverdTitle) == "LAMP"; }},
        {"List", 'L', wxMOD_CONTROL, [&] { return wxGetApp().frmCullWin->IsShown() && listRequests() == 1; }},
    };
    for (const Shortcut& shortcut : shortcuts) {
        Press(shortcut.key, shortcut.modifiers);
        // Each shortcut gets up to 5 seconds to leave its mark; a missing mark reports the
        // command's name.
        EXPECT_TRUE(WaitUntil(shortcut.ran, std::chrono::seconds(5))) << shortcut.command;
        // The key went to the command, not to the field that had the focus.
        EXPECT_EQ(TfrmGalmer::Text(main_->edtFtrdItmNmbr), "110022") << shortcut.command;
    }
    // The List row opened the list window, which is closed here so that it does not outlive the
    // test.
    wxGetApp().frmCullWin->Close();
}

}  // namespace
