/*
 * Drives cli::RunCommandLine in memory through RunQuillet, with string streams as standard input,
 * output and error. An empty status means the arguments were left for the GTK windows. Otherwise
 * the run ends with kExitClean, kExitFindings or kExitTrouble, and check runs end their output
 * with a summary line of counts. The tests cover option parsing and its messages, --check on
 * standard input, files, directories, devices and named pipes, the 16 MB size limit and the
 * escaping of control characters in printed names. CommandLineFiles gives each of its tests a
 * fresh temporary directory and removes it afterwards.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// status stays empty when the arguments are left for the windows. out and err hold everything
// written to standard output and error.
struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Outcome RunQuillet(const std::vector<std::string>& arguments, const std::string& standardInput = "") {
    std::istringstream in(standardInput);
    std::ostringstream out, err;
    Outcome outcome;
    // A program path that does not exist, so no version note stands beside it and --version
    // reports unknown.
    outcome.status = cli::RunCommandLine(arguments, in, out, err, "/nonexistent/quillet");
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

// A directory of its own for each test, removed afterwards.
class CommandLineFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs and tests from sharing a directory. Anything
        // left from an earlier run is removed first.
        dir_ = fs::temp_directory_path() / ("quillet-cli-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& content) const {
        // Binary mode writes the content byte for byte. The temporary stream closes at the end of
        // the statement, so the file is complete before its path is returned.
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return (dir_ / name).string();
    }

    fs::path dir_;
};

TEST(CommandLineTest, NoArgumentsOrToolkitOptionsGoToTheWindows) {
    // GTK's own options, with values joined by = or given separately, and a lone "--", give no
    // status and print nothing.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--display=:1"}, {"--display", ":1"}, {"--name", "-x"},
          {"--class=Quillet", "--gtk-module", "canberra-gtk-module", "--g-fatal-warnings"},
          {"--gtk-debug=misc", "--gtk-no-debug", "misc", "--gdk-debug=events", "--gdk-no-debug=events"}, {"--"}}) {
        const Outcome outcome = RunQuillet(arguments);
        EXPECT_FALSE(outcome.status.has_value()) << (arguments.empty() ? "(none)" : arguments.front());
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(CommandLineTest, ControlCharactersInNamesArePrintedEscaped) {
    struct Case {
        std::string name;
        std::string printed;
    };
    // Newline, tab and carriage return print as \n, \t and \r. Other control bytes and DEL print
    // as \x with two lower-case hex digits. Backslashes and UTF-8 bytes are left as they are. The
    // explicit length of 12 keeps the NUL inside the string.
    for (const Case& c : {Case{"plain name.htm", "plain name.htm"}, Case{"a\nb.htm", "a\\nb.htm"},
                          Case{"tab\there\r", "tab\\there\\r"}, Case{std::string("nul\0esc\x1b[31m", 12), "nul\\x00esc\\x1b[31m"},
                          Case{"del\x7f", "del\\x7f"}, Case{"back\\slash \xc3\xa9", "back\\slash \xc3\xa9"}}) {
        EXPECT_EQ(cli::PrintableName(c.name), c.printed);
    }
}

TEST(CommandLineTest, HelpPrintsUsageAndSucceeds) {
    // --help wins wherever it stands, even after --check with a file or after --version.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--check", "x.htm", "--help"}, {"--version", "--help"}}) {
        const Outcome outcome = RunQuillet(arguments);
        ASSERT_TRUE(outcome.status.has_value());
        EXPECT_EQ(*outcome.status, cli::kExitClean);
        EXPECT_TRUE(outcome.out.starts_with("Usage: quillet [--check FILE...]\n")) << outcome.out;
        EXPECT_NE(outcome.out.find("--version"), std::string::npos);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(CommandLineTest, VersionOfAProgramFileWithoutItsNoteIsUnknown) {
    const Outcome outcome = RunQuillet({"--version"});
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitClean);
    EXPECT_EQ(outcome.out, "quillet (version unknown)\n");
}

TEST(CommandLineTest, WrongUseIsReportedOnStandardErrorWithStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    };
    // Each wrong use ends with status kExitTrouble, nothing on standard output, and exactly two
    // lines on standard error: the reason after "quillet: ", then a hint naming quillet --help.
    // With --check, GTK's options are no longer accepted. After "--" everything is an argument, a
    // bare argument without --check is unexpected, and a newline in an option name is printed
    // escaped.
    for (const Case& c : {Case{{"--check"}, "--check needs at least one file"},
                          Case{{"--check", "--"}, "--check needs at least one file"},
                          Case{{"--check", "--sync", "a.htm"}, "unknown option '--sync'"},
                          Case{{"--check", "--display=:1", "a.htm"}, "unknown option '--display=:1'"},
                          Case{{"--check=a.htm"}, "'--check=a.htm': the option takes no value"},
                          Case{{"--version=2"}, "the option takes no value"},
                          // Without --check only GTK's standard options are taken.
                          Case{{"--bogus"}, "unknown option '--bogus'"},
                          Case{{"-x"}, "unknown option '-x'"},
                          Case{{"--sync"}, "unknown option '--sync'"},  // GTK 2's, gone from GTK 3
                          Case{{"--display=:1", "--help-gtk"}, "unknown option '--help-gtk'"},
                          Case{{"description.htm"}, "unexpected argument 'description.htm' (to check a description: "
                                                    "quillet --check FILE)"},
                          Case{{"-"}, "unexpected argument '-'"},
                          Case{{"--display", ":1", "page.htm"}, "unexpected argument 'page.htm'"},
                          Case{{"--", "--check"}, "unexpected argument '--check'"},
                          Case{{"--display"}, "option '--display' needs a value"},
                          Case{{"--g-fatal-warnings=yes"}, "'--g-fatal-warnings=yes': the option takes no value"},
                          Case{{"--bo\ngus"}, "unknown option '--bo\\ngus'"}}) {
        const Outcome outcome = RunQuillet(c.arguments);
        ASSERT_TRUE(outcome.status.has_value()) << c.reason;
        EXPECT_EQ(*outcome.status, cli::kExitTrouble) << c.reason;
        EXPECT_EQ(outcome.out, "") << c.reason;
        EXPECT_TRUE(outcome.err.starts_with("quillet: ")) << outcome.err;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("quillet --help"), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2) << "the reason, then the hint";
    }
}

TEST(CommandLineTest, StandardInputIsCheckedUnderTheNameDash) {
    const Outcome outcome = RunQuillet({"--check", "-"}, "<p>x</p>\n\t<script>alert(1)</script>");
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitFindings);
    EXPECT_EQ(outcome.out,
              "-:2:2: error: <script> runs JavaScript: active content, which the marketplace refuses\n"
              "1 error, 0 warnings, 0 notes in 1 file\n");
    EXPECT_EQ(outcome.err, "");
}

TEST(CommandLineTest, ExitStatusFollowsTheWorstSeverity) {
    struct Case {
        const char* html;
        int status;
        const char* summary;
    };
    // Notes alone leave the status clean, while a warning or an error gives kExitFindings. The
    // plain-http link counts as two errors.
    for (const Case& c : {Case{"<p>All fine</p>", cli::kExitClean, "0 errors, 0 warnings, 0 notes in 1 file\n"},
                          Case{"<marquee>x</marquee><blink>y</blink>", cli::kExitClean,
                               "0 errors, 0 warnings, 2 notes in 1 file\n"},
                          Case{"<img src=\"http://a.example/p.jpg\">", cli::kExitFindings,
                               "0 errors, 1 warning, 0 notes in 1 file\n"},
                          Case{"<a href=\"http://a.example/\">x</a>", cli::kExitFindings,
                               "2 errors, 0 warnings, 0 notes in 1 file\n"}}) {
        const Outcome outcome = RunQuillet({"--check", "-"}, c.html);
        ASSERT_TRUE(outcome.status.has_value()) << c.html;
        EXPECT_EQ(*outcome.status, c.status) << c.html;
        EXPECT_TRUE(outcome.out.ends_with(c.summary)) << outcome.out;
    }
}

TEST(CommandLineTest, StandardInputLargerThanTheLimitIsNotChecked) {
    // One byte over the limit. The error goes to standard error, the summary still goes to
    // standard output, and the unchecked input is not counted among the files.
    const Outcome outcome = RunQuillet({"--check", "-"}, std::string(cli::kLargestCheckedFile + 1, ' '));
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitTrouble);
    EXPECT_EQ(outcome.err, "quillet: -: larger than 16 MB\n");
    EXPECT_EQ(outcome.out, "0 errors, 0 warnings, 0 notes in 0 files\n");
}

TEST_F(CommandLineFiles, FilesAreNamedAsGivenAndCountedInTheSummary) {
    const std::string dirty = Write("dirty.htm", "<p>\n<a href=\"mailto:me@example.com\">me</a>");
    const std::string clean = Write("clean.htm", "<p>Just text</p>");
    const Outcome outcome = RunQuillet({"--check", dirty, clean});
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitFindings);
    // Names are printed as given, and both files count in the summary, the clean one included.
    EXPECT_EQ(outcome.out, dirty + ":2:4: error: The mailto: link is refused; buyers write to you through the "
                                   "marketplace's messages\n"
                                   "1 error, 0 warnings, 0 notes in 2 files\n");
}

TEST_F(CommandLineFiles, UnreadableFilesGiveStatusTwoAndTheOthersAreStillChecked) {
    const std::string dirty = Write("dirty.htm", "<script>x</script>");
    const std::string missing = (dir_ / "missing.htm").string();
    const std::string tooLarge = (dir_ / "large.htm").string();
    // resize_file pads the empty file with zero bytes to one byte past the limit.
    fs::resize_file(Write("large.htm", ""), cli::kLargestCheckedFile + 1);
    // Errors appear in argument order, and checking goes on past each one. The empty /dev/null and
    // the dirty file are the two files counted.
    const Outcome outcome = RunQuillet({"--check", missing, dir_.string(), tooLarge, dirty, "/dev/null"});
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitTrouble);
    EXPECT_EQ(outcome.err, "quillet: " + missing + ": No such file or directory\n" +
                               "quillet: " + dir_.string() + ": is a directory\n" +
                               "quillet: " + tooLarge + ": larger than 16 MB\n");
    EXPECT_TRUE(outcome.out.starts_with(dirty + ":1:1: error: <script>")) << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with("\n1 error, 0 warnings, 0 notes in 2 files\n")) << outcome.out;
}

TEST(CommandLineTest, AnEndlessStreamIsReadOnlyUntilItPassesTheLimit) {
    // /dev/zero never ends, so the test finishing at all shows that reading stops once the limit
    // is passed.
    const Outcome outcome = RunQuillet({"--check", "/dev/zero"});
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitTrouble);
    EXPECT_EQ(outcome.err, "quillet: /dev/zero: larger than 16 MB\n");
}

TEST_F(CommandLineFiles, AFileOfExactlyTheLimitIsChecked) {
    const std::string path = Write("limit.htm", "<script>x</script>");
    fs::resize_file(path, cli::kLargestCheckedFile);  // the rest is zero bytes
    const Outcome outcome = RunQuillet({"--check", path});
    ASSERT_TRUE(outcome.status.has_value());
    // A file of exactly kLargestCheckedFile bytes is checked, so the limit is inclusive.
    EXPECT_EQ(*outcome.status, cli::kExitFindings);
    EXPECT_TRUE(outcome.out.ends_with("1 error, 0 warnings, 0 notes in 1 file\n")) << outcome.out;
}

TEST_F(CommandLineFiles, ANameWithANewlineKeepsEachFindingOnOneLine) {
    // A newline in a file name is printed as \n, so each finding and each error stays on one line.
    // The second name imitates a finding, and standard error shows it escaped rather than as a
    // line of its own.
    const std::string dirty = Write("two\nlines.htm", "<p>x</p>\n<script>alert(1)</script>");
    const std::string shown = (dir_ / "two\\nlines.htm").string();
    const std::string missing = (dir_ / "gone\n:1:1: error: forged").string();
    const Outcome outcome = RunQuillet({"--check", dirty, missing});
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitTrouble);
    EXPECT_EQ(outcome.out, shown + ":2:1: error: <script> runs JavaScript: active content, which the marketplace "
                                   "refuses\n1 error, 0 warnings, 0 notes in 1 file\n");
    EXPECT_EQ(outcome.err, "quillet: " + (dir_ / "gone\\n:1:1: error: forged").string() + ": No such file or directory\n");
}

TEST_F(CommandLineFiles, DoubleDashEndsTheOptions) {
    const std::string missing = (dir_ / "--help").string();
    // After "--" the word --help is a file name, looked up relative to the working directory and
    // reported as given.
    const Outcome outcome = RunQuillet({"--check", "--", "--help"});
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitTrouble);
    EXPECT_EQ(outcome.err, "quillet: --help: No such file or directory\n");
}

TEST_F(CommandLineFiles, ANamedPipeIsReadAsAStream) {
    const std::string pipe = (dir_ / "pipe").string();
    // mkfifo makes a named pipe. Opening either end waits for the other, so the writer runs on its
    // own thread while the check reads.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&pipe] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // after the check has opened it
        // The temporary stream writes and then closes at once, which ends the pipe's input.
        std::ofstream(pipe) << "<p>piped</p>\n<layer>x</layer>";
    });
    const Outcome outcome = RunQuillet({"--check", pipe});
    writer.join();
    ASSERT_TRUE(outcome.status.has_value());
    // A <layer> gives only a note, so the status stays clean.
    EXPECT_EQ(*outcome.status, cli::kExitClean);
    EXPECT_EQ(outcome.out, pipe + ":2:1: note: <layer> is obsolete: browsers ignore it and show its content where "
                                  "it stands\n0 errors, 0 warnings, 1 note in 1 file\n");
}

TEST_F(CommandLineFiles, ANamedPipeWhoseWriterLeavesWithoutWritingIsEmpty) {
    const std::string pipe = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&pipe] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Opens the pipe and closes it at once: the reader gets end of input with no bytes,
        // counted as one file with nothing found.
        std::ofstream{pipe};
    });
    const Outcome outcome = RunQuillet({"--check", pipe});
    writer.join();
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitClean);
    EXPECT_EQ(outcome.out, "0 errors, 0 warnings, 0 notes in 1 file\n");
}

TEST_F(CommandLineFiles, AFileWithoutReadPermissionIsReported) {
    // The superuser passes permission checks, so the failure this test expects would not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    const std::string path = Write("secret.htm", "<p>x</p>");
    // With no permission bits set, opening for reading fails and the system's message is printed.
    fs::permissions(path, fs::perms::none);
    const Outcome outcome = RunQuillet({"--check", path});
    ASSERT_TRUE(outcome.status.has_value());
    EXPECT_EQ(*outcome.status, cli::kExitTrouble);
    EXPECT_EQ(outcome.err, "quillet: " + path + ": Permission denied\n");
}

}  // namespace
