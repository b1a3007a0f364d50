// The real program, started as a user starts it, in a working directory of its
// own: driven with real key presses, closed from its File menu.
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <functional>

namespace {

// Asks the X window `window` to close as a window manager's close box does
// (WM_DELETE_WINDOW); false when the display cannot be reached.
bool RequestWindowClose(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

// Runs a shell command and returns its output without the final line break.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class ProgramTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void Start()
    {
        window_.clear();
        pid_ = fork();
        if (pid_ == 0) {
            execl(QUILLET_PROGRAM, QUILLET_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        // A search can end early when one of the engine's short-lived
        // windows goes away under it: search again until the time is up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (window_.empty() && std::chrono::steady_clock::now() < deadline)
            window_ = Shell("timeout 5 xdotool search --sync --onlyvisible --name '^Zazozur Quillet$' 2>/dev/null"
                            " | head -n 1");
        ASSERT_FALSE(window_.empty()) << "the main window did not appear";
        Shell("xdotool windowfocus --sync " + window_);
    }

    void Keys(const std::string& keys) { Shell("xdotool key --delay 150 " + keys); }

    // Waits until a window of the program with this caption is on screen.
    bool WindowShown(const std::string& caption)
    {
        return !Shell("timeout 20 xdotool search --sync --onlyvisible --name '^" + caption + "$' | head -n 1").empty();
    }

    // Waits for the program to end by itself; its exit status, or -1.
    int WaitForExit()
    {
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50 * 1000);
        }
        return -1;
    }

    ScratchDirectory dir_;
    LoopbackServer server_;
    pid_t pid_ = -1;
    std::string window_;
};

TEST_F(ProgramTest, UpdateFromTheKeyboardThenExitSavesTheFields)
{
    dir_.Write("startup.htm", ReadFile(QUILLET_STARTUP_PAGE));
    dir_.Write("ses2.ini", server_.HostsSection() + "[1]\nedtFtrdItmNmbr=110022\nedtFeat4Txt=More lamps\n");
    server_.Page("/galmer/customscript.htm", "<html><body>sponsor</body></html>");
    Start();
    EXPECT_TRUE(WaitUntil([&] { return server_.Requests("/galmer/customscript.htm") == 1; }));

    Keys("ctrl+u");  // Update: the script from the fields, without the capture
    EXPECT_TRUE(WaitUntil([&] { return dir_.Read("previewWin.htm").find("More lamps") != std::string::npos; }));
    EXPECT_NE(dir_.Read("previewWin.htm").find("http://" + server_.Host() + "/ws/eBayISAPI.dll?ViewItem&item=110022"),
              std::string::npos);

    Keys("alt+f x");  // File, Exit
    EXPECT_EQ(WaitForExit(), 0);
    const std::string saved = dir_.Read("ses2.ini");
    EXPECT_EQ(saved.rfind("[Hosts]\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("edtFtrdItmNmbr=110022\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("edtOverdLink=http://" + server_.Host() + "/ws/eBayISAPI.dll?ViewItem&item=110022\n"),
              std::string::npos) << saved;
    EXPECT_NE(saved.find("cbAddMaxWindow=0\n"), std::string::npos) << saved;
}

TEST_F(ProgramTest, TheMarketplaceGalleryFromItsShortcutReachesTheClipboardAndTheCheckFindsOnlyThePlaceholder)
{
    dir_.Write("startup.htm", ReadFile(QUILLET_STARTUP_PAGE));
    dir_.Write("ses2.ini", server_.HostsSection() +
                               "[1]\nedtFtrdItmNmbr= 110022 \nedtFeat4Txt=More lamps\nedtOverdSbtle=\n"
                               "edtEbayStoreLink=http://stores.ebay.com/lamp-shop\ncbAddMaxWindow=1\n");
    server_.Page("/galmer/customscript.htm", "<html><body>sponsor</body></html>");
    Start();
    EXPECT_TRUE(WaitUntil([&] { return server_.Requests("/galmer/customscript.htm") == 1; }));

    Keys("ctrl+m");  // the marketplace gallery, rebuilt without the capture
    EXPECT_TRUE(WaitUntil([&] { return dir_.Read("previewWin.htm").find("/itm/110022") != std::string::npos; }));
    Keys("ctrl+g");  // Get Script: the script goes to the clipboard, then a message box
    std::string clip;
    EXPECT_TRUE(WaitUntil([&] {
        clip = Shell("timeout 5 xclip -selection clipboard -o 2>/dev/null");
        return clip.find("/itm/110022") != std::string::npos;
    }));
    EXPECT_NE(clip.find("href=\"https://www.ebay.com/itm/110022\" target=\"_blank\""), std::string::npos);
    EXPECT_NE(clip.find("href=\"https://stores.ebay.com/lamp-shop\""), std::string::npos);
    EXPECT_EQ(clip.find("<SCRIPT"), std::string::npos);  // Window Max is set, yet no snippet
    EXPECT_EQ(clip.find(server_.Host()), std::string::npos);

    // The marketplace's rules find nothing in it but the picture field's
    // first-run placeholder, which is no address and would show nothing.
    dir_.Write("clip.htm", clip);
    const std::string check =
        Shell(std::string(QUILLET_PROGRAM) + " --check '" + (dir_.Path() / "clip.htm").string() + "'; echo \"exit $?\"");
    EXPECT_NE(check.find(": warning: The picture Enter eBay Item Gallery Picture URL resolves against the "
                         "marketplace's description frame and shows nothing\n0 errors, 1 warning, 0 notes in 1 file\n"
                         "exit 1"),
              std::string::npos)
        << check;
    EXPECT_EQ(check.find("error:"), std::string::npos) << check;
    EXPECT_EQ(check.find("note:"), std::string::npos) << check;

    Keys("Return");  // closes the message box
    Keys("alt+f x");
    EXPECT_EQ(WaitForExit(), 0);
}

// A polite signal (a logout, a closed terminal, Ctrl+C, kill) ends the program
// as the close box does: a modal window on screen is ended first, and the
// fields, typed but not yet saved, are in the session file afterwards.
TEST_F(ProgramTest, APoliteSignalEndsTheProgramWithTheFieldsSaved)
{
    MisbehavingServer silent(MisbehavingServer::Silent);
    server_.Page("/galmer/customscript.htm", "<html><body>sponsor</body></html>");
    struct Case {
        const char* name;
        int signal;
        std::function<bool()> arrange;  // puts on screen what is there when the signal comes
        bool saves = true;
    };
    const std::vector<Case> cases{
        {"SIGTERM", SIGTERM, [] { return true; }},
        {"SIGHUP", SIGHUP, [] { return true; }},
        {"SIGINT", SIGINT, [] { return true; }},
        {"SIGTERM, Save All Fields box up", SIGTERM,
         [&] {
             Keys("ctrl+alt+s");
             return WindowShown("Information");
         }},
        {"SIGTERM, error box up", SIGTERM,
         [&] {
             std::filesystem::create_directory(dir_.Path() / "previewWin.htm");
             Keys("ctrl+u");
             return WindowShown("Error");
         }},
        {"SIGTERM, capture waiting for a page that never comes", SIGTERM,
         [&] {
             Keys("ctrl+p");
             const bool asked = WaitUntil([&] { return silent.Connections() > 0; });
             usleep(500 * 1000);
             return asked;
         }},
        // The close's own error box is ended too: the program does not hang on it.
        {"SIGTERM, save refused", SIGTERM,
         [&] { return chmod((dir_.Path() / "ses2.ini").c_str(), 0444) == 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_.Path() / "previewWin.htm");
        std::filesystem::remove(dir_.Path() / "ses2.ini");
        dir_.Write("startup.htm", ReadFile(QUILLET_STARTUP_PAGE));
        dir_.Write("ses2.ini", server_.HostsSection(silent.Host()) +
                                   "[1]\nedtFtrdItmNmbr=110022\nedtFeat4Txt=More lamps\n");
        Start();
        ASSERT_FALSE(window_.empty());
        Keys("End 7 7");  // typed, not yet saved
        usleep(500 * 1000);  // the keys are sent; give the program time to take them
        ASSERT_TRUE(c.arrange()) << "the window to end did not appear";

        const std::string before = dir_.Read("ses2.ini");
        kill(pid_, c.signal);
        EXPECT_EQ(WaitForExit(), 0) << "the program did not end as the close box ends it";
        const std::string saved = dir_.Read("ses2.ini");
        if (!c.saves) {
            EXPECT_EQ(saved, before);
            TearDown();
            continue;
        }
        EXPECT_EQ(saved.rfind(server_.HostsSection(silent.Host()) + "[1]\n", 0), 0u) << saved;
        EXPECT_NE(saved.find("\n1=test\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("edtFtrdItmNmbr=11002277\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("edtFeat4Txt=More lamps\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("cbAddMaxWindow=0\n"), std::string::npos) << saved;
        TearDown();  // a program that did not end is killed before the next row
    }
}

// Closed as a window manager closes it, at once or a moment after it appears,
// while the sponsor pane still waits for a server that never answers: the
// program saves the fields and ends.
TEST_F(ProgramTest, ACloseWhileAPaneStillLoadsSavesAndEnds)
{
    MisbehavingServer silent(MisbehavingServer::Silent);
    dir_.Write("startup.htm", ReadFile(QUILLET_STARTUP_PAGE));
    for (int delayMs : {0, 300, 1500}) {
        dir_.Write("ses2.ini", "[Hosts]\nMaker=http://" + silent.Host() + "\n[1]\nedtFtrdItmNmbr=11002" +
                                   std::to_string(delayMs) + "\n");
        const int asked = silent.Connections();
        Start();
        ASSERT_TRUE(WaitUntil([&] { return silent.Connections() > asked; })) << "the sponsor page was not asked for";
        usleep(delayMs * 1000);
        ASSERT_TRUE(RequestWindowClose(std::stoul(window_)));
        EXPECT_EQ(WaitForExit(), 0) << "after " << delayMs << " ms";
        const std::string saved = dir_.Read("ses2.ini");
        EXPECT_NE(saved.find("edtFtrdItmNmbr=11002" + std::to_string(delayMs) + "\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("cbAddMaxWindow=0\n"), std::string::npos) << saved;
        if (pid_ > 0) return;  // still running: TearDown ends it
        window_.clear();
    }
}

}  // namespace
