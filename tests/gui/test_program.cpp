// The real program, started as a user starts it, in a working directory of its
// own: driven with real key presses, closed from its File menu.
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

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
        pid_ = fork();
        if (pid_ == 0) {
            execl(QUILLET_PROGRAM, QUILLET_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        window_ = Shell("timeout 30 xdotool search --sync --onlyvisible --name '^Zazozur Quillet$' | head -n 1");
        ASSERT_FALSE(window_.empty()) << "the main window did not appear";
        Shell("xdotool windowfocus --sync " + window_);
    }

    void Keys(const std::string& keys) { Shell("xdotool key --delay 150 " + keys); }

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

}  // namespace
