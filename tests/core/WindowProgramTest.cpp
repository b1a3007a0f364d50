/*
 * Tests where the launcher looks for its window program. For a launcher path, the candidates are
 * lib/quillet/quillet in the directory above the launcher's own, then in the launcher's own
 * directory. The first candidate that is an executable regular file wins, and a missing program
 * makes the start fail with an error line and a not-found status. Each test works in a fresh
 * temporary tree.
 */
#include "app/WindowProgram.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// An empty tree of its own for each test: the launcher's places are made in it as needed.
class WindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillet-window-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the pattern needs a writable buffer.
        root_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes a one-line shell script at the relative path, creating its directories, then sets
    // exactly the given rights. Calling it again on the same path replaces the content.
    std::string Make(const fs::path& relative, fs::perms rights) const {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "#!/bin/sh\n";
        fs::permissions(root_ / relative, rights);
        return (root_ / relative).string();
    }

    fs::path root_;
};

TEST_F(WindowProgramTest, TheInstalledTreeComesBeforeTheBuildTree) {
    const std::string launcher = (root_ / "usr" / "bin" / "quillet").string();
    EXPECT_EQ(cli::WindowProgramPlaces(launcher),
              (std::vector<std::string>{(root_ / "usr" / "lib" / "quillet" / "quillet").string(),
                                        (root_ / "usr" / "bin" / "lib" / "quillet" / "quillet").string()}));
    EXPECT_TRUE(cli::WindowProgramPlaces("").empty());
}

TEST_F(WindowProgramTest, FindsTheWindowProgramInEitherLayout) {
    constexpr fs::perms kRunnable = fs::perms::owner_all;
    const std::string build = Make("build/lib/quillet/quillet", kRunnable);
    // With the launcher at root/build/quillet, the first candidate root/lib/quillet/quillet is
    // absent, so the one beside the launcher is found.
    EXPECT_EQ(cli::FindWindowProgram((root_ / "build" / "quillet").string()), build);

    const std::string installed = Make("usr/lib/quillet/quillet", kRunnable);
    EXPECT_EQ(cli::FindWindowProgram((root_ / "usr" / "bin" / "quillet").string()), installed);
}

TEST_F(WindowProgramTest, SkipsWhatCannotBeRun) {
    const std::string launcher = (root_ / "usr" / "bin" / "quillet").string();
    fs::create_directories(root_ / "usr" / "lib" / "quillet" / "quillet");  // a directory of that name
    EXPECT_EQ(cli::FindWindowProgram(launcher), "");
    // Read and write only, so this candidate fails the executable test.
    Make("usr/bin/lib/quillet/quillet", fs::perms::owner_read | fs::perms::owner_write);  // not executable
    EXPECT_EQ(cli::FindWindowProgram(launcher), "");
    const std::string fallback = Make("usr/bin/lib/quillet/quillet", fs::perms::owner_all);
    EXPECT_EQ(cli::FindWindowProgram(launcher), fallback);
}

TEST_F(WindowProgramTest, AMissingWindowProgramIsReportedWithShellStatus) {
    const std::string launcher = (root_ / "bin" / "quillet").string();
    char name[] = "quillet";
    char* argv[] = {name, nullptr};
    std::ostringstream err;
    EXPECT_EQ(cli::StartWindowProgram(launcher, argv, err), cli::kExitNotFound);
    EXPECT_EQ(err.str(), "quillet: the window program is missing: no lib/quillet/quillet beside or above " +
                             launcher + "\n");
}

}  // namespace
