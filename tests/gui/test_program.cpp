// The real program, started as a user starts it, in a working directory of its
// own: driven with real key presses, closed from its File menu.
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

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

// A server on 127.0.0.1 that takes connections and never answers: a page that
// never arrives.
class SilentServer {
public:
    SilentServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int connection = accept(listener_, nullptr, nullptr);
                if (connection < 0) return;  // the listener was shut down
                held_.push_back(connection);
                ++connections_;
            }
        });
    }
    ~SilentServer()
    {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        for (int connection : held_) close(connection);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    int Connections() const { return connections_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::vector<int> held_;
    std::atomic<int> connections_{0};
};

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
        // xdotool gives up when a window it is looking at goes away meanwhile
        // (the program's short-lived start-up windows): ask again then.
        for (int attempt = 0; attempt < 5 && window_.empty(); ++attempt)
            window_ = Shell("timeout 30 xdotool search --sync --onlyvisible --name '^Zazozur Quillet$' 2>/dev/null | head -n 1");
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

TEST_F(ProgramTest, TheMarketplaceGalleryFromItsShortcutReachesTheClipboardAndPassesTheCheck)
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

    // The marketplace's rules find nothing in it.
    dir_.Write("clip.htm", clip);
    const std::string check =
        Shell(std::string(QUILLET_PROGRAM) + " --check '" + (dir_.Path() / "clip.htm").string() + "'; echo \"exit $?\"");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    EXPECT_EQ(check.find("error:"), std::string::npos) << check;
    EXPECT_EQ(check.find("warning:"), std::string::npos) << check;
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
    SilentServer silent;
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

}  // namespace
