// The real program file run as a process without a display: the command-line
// requests must be answered without starting the toolkit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The same path is passed as an argument and, regex-escaped, expected as the prefix of every
// finding line.
const std::string kFixture = std::string(QUILLET_FIXTURES) + "/scripts/style5_subtitle_winmax.txt";

// Everything one run left behind: the status and the full text written to each standard stream.
struct Finished {
    // RunProgram also returns this default, with empty text, when a pipe cannot be created.
    int status = -1;  // the exit status, or -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// Loops because write may accept only part of the text. It stops silently at the first failed or
// zero-length write, so callers cannot tell a short write from a full one.
void WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

// Runs the program with `arguments`, `input` on its standard input and
// neither DISPLAY nor WAYLAND_DISPLAY set, and collects what it writes.
// `adjust` runs in the child just before the program starts, to change its
// standard descriptors.
Finished RunProgram(const std::vector<std::string>& arguments, const std::string& input = "",
                    const std::function<void()>& adjust = {}) {
    // One pipe for input and one for each output stream; index 0 is the read end and index 1 the
    // write end.
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t child = ::fork();
    // In the child the pipe ends become descriptors 0, 1 and 2.
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // All six original descriptors are closed after dup2. A copy of in[1] left in the child
        // would keep its standard input from ever reaching end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // argv[0] is the program path. The const_cast is needed because execv takes char*, and
        // execv does not write through these pointers.
        std::vector<char*> argv{const_cast<char*>(QUILLET_PROGRAM)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // adjust runs after the pipes are in place, so closing 0 or 1 or pointing 1 at /dev/full
        // overrides them. If execv fails, the child ends with status 127.
        if (adjust) adjust();
        ::execv(QUILLET_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Nothing is read until all input is written, so inputs must stay small enough not to stall on
    // full pipes. Closing in[1] next gives the child end of file.
    WriteAll(in[1], input);
    ::close(in[1]);

    Finished finished;
    // Both output pipes are polled together, so neither can fill up and stall the child while the
    // other is being drained.
    std::array<pollfd, 2> streams{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    std::array<std::string*, 2> into{&finished.out, &finished.err};
    // Counts the streams not yet at end of file; the loop ends when both are.
    int open = 2;
    while (open > 0) {
        // A timeout or a poll error leaves open above zero, which the kill below deals with.
        if (::poll(streams.data(), streams.size(), 60'000) <= 0) break;  // a hung program fails the test
        for (std::size_t i = 0; i < streams.size(); ++i) {
            // A pipe whose writer closed may report only POLLHUP, so that counts too; the read
            // then returns 0 and the stream is closed.
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP))) continue;
            std::array<char, 4096> chunk;
            // Both end of file (0) and an error (-1) close the stream.
            const ssize_t count = ::read(streams[i].fd, chunk.data(), chunk.size());
            if (count > 0) {
                into[i]->append(chunk.data(), static_cast<std::size_t>(count));
            } else {
                ::close(streams[i].fd);
                // poll ignores entries with a negative descriptor, so a closed stream is skipped
                // on later rounds.
                streams[i].fd = -1;
                --open;
            }
        }
    }
    // Killing only when the loop gave up keeps waitpid from blocking forever on a hung child.
    if (open > 0) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, including the SIGKILL above, gets -1, so any test expecting a
    // status fails.
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

// getline drops each newline and adds no empty line after a final newline, so "a\nb\n" gives two
// lines, and an unterminated last line still counts.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST(CommandLineProgramTest, VersionNamesTheProgramAndItsVersion) {
    const Finished finished = RunProgram({"--version"});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.out, std::string("quillet ") + QUILLET_VERSION + "\n");
    EXPECT_EQ(finished.err, "");
}

TEST(CommandLineProgramTest, HelpShowsUsage) {
    const Finished finished = RunProgram({"--help"});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_TRUE(finished.out.starts_with("Usage: quillet [--check FILE...]\n")) << finished.out;
    EXPECT_EQ(finished.err, "");
}

// 21 errors, 1 warning and 1 note make 23 finding lines plus the summary, 24 in all. Status 1
// marks the presence of errors.
TEST(CommandLineProgramTest, CheckPrintsOneLinePerFindingThenASummary) {
    const Finished finished = RunProgram({"--check", kFixture});
    EXPECT_EQ(finished.status, 1) << finished.err;
    EXPECT_EQ(finished.err, "");
    const std::vector<std::string> lines = Lines(finished.out);
    ASSERT_EQ(lines.size(), 24u) << finished.out;
    // Every regex metacharacter in the path gets a backslash ($& is the whole match). The pattern
    // then requires line and column numbers from 1, a severity and a message.
    const std::regex finding(std::regex_replace(kFixture, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                             R"(:[1-9][0-9]*:[1-9][0-9]*: (error|warning|note): [^\n]+)");
    // The bound i + 1 < size leaves out the summary line.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], finding)) << lines[i];
    EXPECT_EQ(lines.front(), kFixture + ":19:1: error: <script> runs JavaScript: active content, which the marketplace refuses");
    EXPECT_EQ(lines.back(), "21 errors, 1 warning, 1 note in 1 file");
}

TEST(CommandLineProgramTest, CheckReadsStandardInput) {
    // "-" names standard input. A description without findings gives status 0 and only the summary
    // line.
    const Finished clean = RunProgram({"--check", "-"}, "<p>A lamp. <a href=\"https://www.ebay.com/itm/1\">More</a></p>");
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, "0 errors, 0 warnings, 0 notes in 1 file\n");

    // Findings from standard input are reported under the name "-". Notes alone leave the status
    // at 0.
    const Finished notes = RunProgram({"--check", "-"}, "<p>x</p>\n<marquee>Sale</marquee>");
    EXPECT_EQ(notes.status, 0) << notes.err;
    EXPECT_EQ(notes.out, "-:2:1: note: <marquee> is obsolete: browsers may show its text without moving it\n"
                         "0 errors, 0 warnings, 1 note in 1 file\n");
}

// An unreadable file gives status 2, and the summary is still printed, counting 0 files.
TEST(CommandLineProgramTest, UnreadableFileAndWrongUseGiveStatusTwo) {
    const Finished missing = RunProgram({"--check", "/nonexistent/description.htm"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "quillet: /nonexistent/description.htm: No such file or directory\n");
    EXPECT_EQ(missing.out, "0 errors, 0 warnings, 0 notes in 0 files\n");

    // --check without a file is a usage error and writes nothing to standard output.
    const Finished wrong = RunProgram({"--check"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("--check needs at least one file"), std::string::npos) << wrong.err;
}

TEST(CommandLineProgramTest, ToolkitOptionsStillGoToTheWindowProgram) {
    // Without a display the toolkit cannot start; what matters is that it was
    // asked to, rather than the command line answering.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--display=:nowhere"}, {"--name", "q", "--g-fatal-warnings"}}) {
        // No display is set, so a nonzero status with "GTK" in the error text shows the toolkit
        // was asked to start.
        const Finished finished = RunProgram(arguments);
        EXPECT_NE(finished.status, 0);
        EXPECT_EQ(finished.out.find("Usage"), std::string::npos);
        EXPECT_NE(finished.err.find("GTK"), std::string::npos) << finished.err;
    }
}

// These arguments are refused by the command line itself, with status 2 and a pointer to --help.
// "--display" is refused here only because its value is missing.
TEST(CommandLineProgramTest, WrongUseWithoutCheckIsAnsweredNotHandedToTheWindows) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    for (const Case& c : {Case{{"--bogus"}, "quillet: unknown option '--bogus'\n"},
                          Case{{"-x"}, "quillet: unknown option '-x'\n"},
                          Case{{"file.htm"}, "quillet: unexpected argument 'file.htm' (to check a description: "
                                             "quillet --check FILE)\n"},
                          Case{{"--display"}, "quillet: option '--display' needs a value\n"}}) {
        const Finished finished = RunProgram(c.arguments);
        EXPECT_EQ(finished.status, 2) << c.message;
        EXPECT_EQ(finished.out, "");
        EXPECT_EQ(finished.err, std::string(c.message) + "Try 'quillet --help' for more information.\n");
    }
}

// Standard input closed, or a directory on it: "-" cannot be read, and a file
// opened meanwhile (which would take descriptor 0) is not mistaken for it.
TEST(CommandLineProgramTest, StandardInputClosedOrADirectoryIsReported) {
    struct Case {
        const char* what;
        std::function<void()> adjust;
        const char* problem;
    };
    // The first case leaves descriptor 0 closed. The second puts a directory opened read-only on
    // descriptor 0.
    for (const Case& c : {Case{"closed", [] { ::close(0); }, "standard input is closed"},
                          Case{"a directory", [] { ::dup2(::open("/", O_RDONLY | O_DIRECTORY), 0); }, "is a directory"}}) {
        // The fixture is checked before "-", so its findings and summary are printed even though
        // "-" fails. The status is 2, not 1.
        const Finished finished = RunProgram({"--check", kFixture, "-"}, "", c.adjust);
        EXPECT_EQ(finished.status, 2) << c.what;
        EXPECT_EQ(finished.err, std::string("quillet: -: ") + c.problem + "\n") << c.what;
        // The summary counts 1 file, so the unreadable "-" is not counted.
        EXPECT_TRUE(finished.out.ends_with("\n21 errors, 1 warning, 1 note in 1 file\n")) << c.what << finished.out;
    }
}

TEST(CommandLineProgramTest, OutputThatCannotBeWrittenIsReported) {
    // With descriptor 1 closed before the program starts, the failure is reported on standard
    // error with status 2.
    const Finished closed = RunProgram({"--check", kFixture}, "", [] { ::close(1); });
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err, "quillet: standard output is closed\n");

    // /dev/full opens normally but every write to it fails, so the failure shows only when
    // writing, even for --help.
    const Finished full = RunProgram({"--help"}, "", [] { ::dup2(::open("/dev/full", O_WRONLY), 1); });
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "quillet: cannot write to standard output\n");
}

TEST(CommandLineProgramTest, ANameWithControlCharactersIsPrintedEscaped) {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/quillet-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The name holds a newline and an escape byte, which the output must show as the text \n and
    // \x1b.
    const std::string name = dir + "/line\nbreak\x1b.htm";
    {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        WriteAll(fd, "<p>x</p><script>1</script>");
        ::close(fd);
    }
    // The file and directory are removed right after the run, before any expectation, so they go
    // even when an expectation fails.
    const Finished finished = RunProgram({"--check", name});
    ::unlink(name.c_str());
    ::rmdir(dir.c_str());
    EXPECT_EQ(finished.status, 1) << finished.err;
    // Only the file name is escaped; the message and the summary line stay as usual.
    EXPECT_EQ(Lines(finished.out),
              (std::vector<std::string>{dir + "/line\\nbreak\\x1b.htm:1:9: error: <script> runs JavaScript: active "
                                              "content, which the marketplace refuses",
                                        "1 error, 0 warnings, 0 notes in 1 file"}));
}

}  // namespace
