// The real program, started as a user starts it, in a working directory of its
// own: driven with real key presses, closed from its File menu.
#include "GuiTestSupport.h"
#include "app/QuilletApp.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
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
            pid_ = -1;
        }
    }

    ~ProgramTest() override
    {
        std::error_code ignored;
        for (const char* which : {"first", "second"}) std::filesystem::remove(StderrFile(which), ignored);
    }

    // Starts the program in the scratch directory, its standard error going
    // to `stderrFile`.
    pid_t Launch(const std::filesystem::path& stderrFile)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            // Entered afresh: a file system mounted on it since is the one used.
            if (chdir(dir_.Path().c_str()) != 0) _exit(126);
            const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (err >= 0) dup2(err, STDERR_FILENO);
            execl(QUILLET_PROGRAM, QUILLET_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // Waits until a main window of the program is on screen; its id, or empty.
    std::string FindMainWindow()
    {
        // A search can end early when one of the engine's short-lived
        // windows goes away under it: search again until the time is up.
        std::string window;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (window.empty() && std::chrono::steady_clock::now() < deadline)
            window = Shell("timeout 5 xdotool search --sync --onlyvisible --name '^Zazozur Quillet$' 2>/dev/null"
                           " | head -n 1");
        return window;
    }

    void Start()
    {
        window_.clear();
        pid_ = Launch(StderrFile());
        window_ = FindMainWindow();
        ASSERT_FALSE(window_.empty()) << "the main window did not appear";
        Shell("xdotool windowfocus --sync " + window_);
    }

    // Where the program's standard error goes, outside its working directory.
    std::filesystem::path StderrFile(const std::string& which = "first") const
    {
        return dir_.Path().parent_path() / (dir_.Path().filename().string() + "." + which + ".stderr");
    }

    void Keys(const std::string& keys) { Shell("xdotool key --delay 150 " + keys); }

    // Waits until a window of the program with this caption is on screen.
    bool WindowShown(const std::string& caption)
    {
        return !Shell("timeout 20 xdotool search --sync --onlyvisible --name '^" + caption + "$' | head -n 1").empty();
    }

    // Waits for the program to end by itself; its exit status, or -1.
    int WaitForExit() { return WaitForExit(pid_); }
    int WaitForExit(pid_t& pid)
    {
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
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

TEST_F(ProgramTest, TheMarketplaceGalleryFromItsShortcutReachesTheClipboardAndTheCheckFindsNothing)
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

    // The marketplace's rules find nothing in it: the picture field's
    // first-run placeholder is no address, so the gallery leaves it out.
    dir_.Write("clip.htm", clip);
    const std::string check =
        Shell(std::string(QUILLET_PROGRAM) + " --check '" + (dir_.Path() / "clip.htm").string() + "'; echo \"exit $?\"");
    EXPECT_NE(check.find("0 errors, 0 warnings, 0 notes in 1 file\nexit 0"), std::string::npos) << check;
    EXPECT_EQ(check.find("error:"), std::string::npos) << check;
    EXPECT_EQ(check.find("warning:"), std::string::npos) << check;
    EXPECT_EQ(check.find("note:"), std::string::npos) << check;

    Keys("Return");  // closes the message box
    Keys("alt+f x");
    EXPECT_EQ(WaitForExit(), 0);
}

// GTK reports a control it cannot fit in its bounds on standard error at
// every layout; the main window has none.
TEST_F(ProgramTest, TheMainWindowStartsWithoutToolkitWarnings)
{
    dir_.Write("startup.htm", ReadFile(QUILLET_STARTUP_PAGE));
    dir_.Write("ses2.ini", server_.HostsSection());
    server_.Page("/galmer/customscript.htm", "<html><body>sponsor</body></html>");
    Start();
    EXPECT_TRUE(WaitUntil([&] { return server_.Requests("/galmer/customscript.htm") == 1; }));
    Keys("ctrl+m");
    EXPECT_TRUE(WaitUntil([&] { return dir_.Read("previewWin.htm").find("marketplace gallery") != std::string::npos; }));
    Keys("alt+f x");
    EXPECT_EQ(WaitForExit(), 0);
    const std::string written = ReadFile(StderrFile());
    for (const char* warning : {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-CRITICAL"})
        EXPECT_EQ(written.find(warning), std::string::npos) << written;
}

// A polite signal (a logout, a closed terminal, Ctrl+C, kill) ends the program
// as the close box does: a modal window on screen is ended first, and the
// fields, typed but not yet saved, are in the session file afterwards. A save
// that fails then says so on standard error and in the exit status, since
// nobody may be at the screen to read a box.
TEST_F(ProgramTest, APoliteSignalEndsTheProgramWithTheFieldsSaved)
{
    MisbehavingServer silent(MisbehavingServer::Silent);
    server_.Page("/galmer/customscript.htm", "<html><body>sponsor</body></html>");
    struct Case {
        const char* name;
        int signal;
        std::function<bool()> arrange;  // puts on screen what is there when the signal comes
        bool saves = true;
        std::function<bool()> prepare = [] { return true; };  // before the files are made; false: row skipped
    };
    const std::string disk = dir_.Path().string();
    bool mounted = false;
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
        {"SIGTERM, directory not writable: written in place", SIGTERM,
         [&] { return chmod(dir_.Path().c_str(), 0555) == 0; }},
        {"SIGTERM, read-only file", SIGTERM,
         [&] { return chmod((dir_.Path() / "ses2.ini").c_str(), 0444) == 0; }, false},
        {"SIGTERM, read-only file and directory", SIGTERM,
         [&] {
             return chmod((dir_.Path() / "ses2.ini").c_str(), 0444) == 0 && chmod(dir_.Path().c_str(), 0555) == 0;
         },
         false},
        {"SIGTERM, disk full", SIGTERM,
         [&] {
             Shell("dd if=/dev/zero of='" + disk + "/filler' bs=4096 2>/dev/null");
             return true;
         },
         false,
         [&] {
             mounted = geteuid() == 0 &&
                       Shell("mount -t tmpfs -o size=1m quillet-test '" + disk + "' 2>/dev/null; echo $?") == "0";
             if (!mounted) std::printf("[     NOTE ] no tmpfs could be mounted: the full disk row is left out\n");
             return mounted;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.prepare()) continue;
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
        const int status = WaitForExit();
        const std::string saved = dir_.Read("ses2.ini");
        const std::string err = ReadFile(StderrFile());
        chmod(dir_.Path().c_str(), 0700);
        if (mounted) {
            TearDown();
            Shell("umount -l '" + disk + "'");
            mounted = false;
        }
        if (!c.saves) {
            EXPECT_NE(status, 0) << "a failed save ended as a good one";
            EXPECT_NE(status, -1) << "the program did not end";
            EXPECT_NE(err.find("Unable to write to ./ses2.ini\n"), std::string::npos) << err;
            EXPECT_EQ(saved, before);
            TearDown();
            continue;
        }
        EXPECT_EQ(status, 0) << "the program did not end as the close box ends it";
        EXPECT_EQ(err.find("Unable to write"), std::string::npos) << err;
        EXPECT_EQ(saved.rfind(server_.HostsSection(silent.Host()) + "[1]\n", 0), 0u) << saved;
        EXPECT_NE(saved.find("\n1=test\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("edtFtrdItmNmbr=11002277\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("edtFeat4Txt=More lamps\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("cbAddMaxWindow=0\n"), std::string::npos) << saved;
        TearDown();  // a program that did not end is killed before the next row
    }
}

// A second program started in a directory where one already runs asks first:
// whichever closes last would overwrite the other's fields. Quit ends it at
// once; Continue opens its windows beside the first.
TEST_F(ProgramTest, ASecondProgramInTheSameDirectoryAsksFirst)
{
    dir_.Write("startup.htm", ReadFile(QUILLET_STARTUP_PAGE));
    dir_.Write("ses2.ini", "[1]\nedtFtrdItmNmbr=110022\n");
    Start();
    const auto visibleMainWindows = [] {
        const std::string found =
            Shell("timeout 5 xdotool search --onlyvisible --name '^Zazozur Quillet$' 2>/dev/null | wc -l");
        return found.empty() ? 0 : std::stoi(found);
    };
    ASSERT_EQ(visibleMainWindows(), 1);

    struct Case {
        const char* name;
        const char* keys;
        bool goesOn;
    };
    for (const Case& c : {Case{"Quit, the default", "Return", false}, Case{"Continue", "alt+c", true}}) {
        SCOPED_TRACE(c.name);
        pid_t second = Launch(StderrFile("second"));
        if (!WindowShown("Session file in use")) {
            kill(second, SIGKILL);
            waitpid(second, nullptr, 0);
            FAIL() << "the second program did not ask";
        }
        Shell("xdotool search --sync --onlyvisible --name '^Session file in use$' windowfocus --sync");
        Keys(c.keys);
        if (!c.goesOn) {
            EXPECT_EQ(WaitForExit(second), 0);
            EXPECT_EQ(visibleMainWindows(), 1);
            continue;
        }
        EXPECT_TRUE(WaitUntil([&] { return visibleMainWindows() == 2; }, std::chrono::seconds(30)));
        // The second one works as usual: what it saves is in the file until the first one saves.
        const std::string secondWindow = Shell("timeout 20 xdotool search --all --sync --onlyvisible --pid " +
                                               std::to_string(second) + " --name '^Zazozur Quillet$' | head -n 1");
        ASSERT_FALSE(secondWindow.empty());
        Shell("xdotool windowfocus --sync " + secondWindow);
        Keys("End 8 8 ctrl+alt+s");
        EXPECT_TRUE(WindowShown("Information"));
        Keys("Return");
        EXPECT_TRUE(WaitUntil([&] { return dir_.Read("ses2.ini").find("edtFtrdItmNmbr=11002288\n") != std::string::npos; }));
        kill(second, SIGTERM);
        EXPECT_EQ(WaitForExit(second), 0);
        if (second > 0) {
            kill(second, SIGKILL);
            waitpid(second, nullptr, 0);
        }
    }
    ASSERT_GT(pid_, 0) << "the first program ended";
    kill(pid_, SIGTERM);
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_NE(dir_.Read("ses2.ini").find("edtFtrdItmNmbr=110022\n"), std::string::npos) << "the last to close wins: " << dir_.Read("ses2.ini");
}

// The question itself: the message, and only Continue goes on.
TEST(StartQuestion, OnlyContinueGoesOn)
{
    for (const auto& [answer, goesOn] : std::vector<std::pair<int, bool>>{
             {wxID_YES, true}, {wxID_NO, false}, {wxID_CANCEL, false}}) {
        SCOPED_TRACE(answer);
        MessageBoxes boxes;
        boxes.Answer(answer);
        EXPECT_EQ(AskToGoOnBesideAnotherProgram(), goesOn);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].caption, "Session file in use");
        EXPECT_EQ(boxes.Seen()[0].message,
                  "Another Zazozur Quillet is using ./ses2.ini; its fields will be saved when it closes");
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
