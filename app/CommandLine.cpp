/*
 * Answers --check, --help and --version without any window, and otherwise tells the caller to
 * start the windows. ParseArguments sorts the arguments into a Request. Answer then either judges
 * them as toolkit options and returns nothing so the window program runs, or writes help, the
 * version line or the check results. For --check, CheckOne reads each name (ReadFile for paths,
 * the given InputReader for "-"), runs market::CheckDescription on the text and counts the
 * findings in a Tally shared by all files. RunCheck picks the exit status from that Tally. The
 * argc/argv entry first puts /dev/null on missing standard descriptors, so later opens cannot take
 * their numbers.
 */
#include "app/CommandLine.h"

#include "info/VersionText.h"
#include "marketplace/DescriptionCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <string_view>

namespace cli {
namespace {

// Put before every message on standard error and used in the version line; kUsage spells the name
// out for itself.
constexpr char kProgramName[] = "quillet";

// How long a named pipe may stay silent before its first byte. Nobody may
// ever open it for writing, and then waiting would never end.
constexpr int kPipeWaitMilliseconds = 10'000;

// Printed as it stands for --help; the exit statuses and the 16 MB limit it names must match
// kExitClean, kExitFindings, kExitTrouble and kLargestCheckedFile in the header.
constexpr char kUsage[] =
    "Usage: quillet [--check FILE...]\n"
    "Builds the floating mini-gallery for auction descriptions. Without options\n"
    "it opens its window; GTK's standard options (--display, --name, --class,\n"
    "--gtk-module, --g-fatal-warnings, --gtk-debug, --gdk-debug and their\n"
    "--no-debug forms) go to the window.\n"
    "\n"
    "  --check FILE...  check auction descriptions against what the marketplace\n"
    "                   accepts today; \"-\" reads standard input. Prints one line\n"
    "                   per finding, FILE:LINE:COLUMN: SEVERITY: MESSAGE, then a\n"
    "                   summary. Use \"--\" before file names that start with \"-\".\n"
    "  --help           show this help and exit\n"
    "  --version        show the program's version and exit\n"
    "\n"
    "Exit status of --check: 0 when nothing is refused or blocked (notes alone\n"
    "still give 0), 1 when an error or a warning was found, 2 when a file cannot\n"
    "be read (missing, not a regular file or a stream, larger than 16 MB) or the\n"
    "command line is wrong.\n";

// What ParseArguments found: our flags, the non-option arguments in order, and the options it did
// not know. When several flags are set, Answer gives help first, then version, and runs the check
// only when neither is set.
struct Request {
    bool help = false;
    bool version = false;
    bool check = false;
    std::vector<std::string> files;
    // Only the first one is reported, and only with --check; without one of our flags the whole
    // command line is judged again as toolkit options.
    std::vector<std::string> unknownOptions;
    std::string misusedOption;  // one of ours given a value ("--check=x")
    // True when the command line is ours to answer rather than the window program's; an unknown
    // option alone does not make it ours.
    bool Ours() const { return help || version || check || !misusedOption.empty(); }
};

// The standard options of GTK 3 and its X11 backend, which gtk_init takes off
// the command line of the window program.
struct ToolkitOption {
    std::string_view name;
    bool takesValue;
};
// The count in the array type must match the entries listed. An option with takesValue accepts its
// value joined by '=' or as the next argument.
constexpr std::array<ToolkitOption, 9> kToolkitOptions{{
    {"--display", true},
    {"--name", true},
    {"--class", true},
    {"--gtk-module", true},
    {"--g-fatal-warnings", false},
    {"--gtk-debug", true},
    {"--gtk-no-debug", true},
    {"--gdk-debug", true},
    {"--gdk-no-debug", true},
}};

// Exact match on the name; the caller cuts off any "=value" first, so "--display=:1" is looked up
// as "--display".
const ToolkitOption* FindToolkitOption(std::string_view name) {
    for (const ToolkitOption& option : kToolkitOptions)
        if (option.name == name) return &option;
    return nullptr;
}

// A lone "-" is not an option, so it goes among the files and later names standard input.
bool IsOption(const std::string& argument) { return argument.size() > 1 && argument.front() == '-'; }

// A single pass in argument order: after "--" every argument, even "--help", counts as a file. An
// unknown option is only collected here, not refused, because the same command line may turn out
// to be a toolkit command line.
Request ParseArguments(const std::vector<std::string>& arguments) {
    Request request;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded || !IsOption(argument)) {
            request.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help") {
            request.help = true;
        } else if (argument == "--version") {
            request.version = true;
        } else if (argument == "--check") {
            request.check = true;
        } else if (argument.starts_with("--help=") || argument.starts_with("--version=") ||
                   argument.starts_with("--check=")) {
            // Only the last misused option is kept; one is enough for the usage error.
            request.misusedOption = argument;
        } else {
            request.unknownOptions.push_back(argument);
        }
    }
    return request;
}

// What is wrong with a command line that asks for the windows: every argument
// must be a toolkit option (with its value); "" when nothing is.
std::string UnexpectedArgument(const std::string& argument) {
    // Used for any non-option argument, and for whatever follows "--", in a command line meant for
    // the windows.
    return "unexpected argument '" + PrintableName(argument) + "' (to check a description: quillet --check FILE)";
}

// Walks the arguments the way the toolkit reads them. Example: ["--display", ":1", "--name"]
// accepts --display, skips ":1" as its value, then fails on "--name" because nothing follows it.
std::string WindowArgumentsProblem(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            // A trailing "--" is accepted; anything after it would be a file name, which the
            // window program does not take.
            if (i + 1 == arguments.size()) break;
            return UnexpectedArgument(arguments[i + 1]);
        }
        if (!IsOption(argument)) return UnexpectedArgument(argument);
        const std::size_t equals = argument.find('=');
        // With no '=', equals is npos and substr keeps the whole argument as the name.
        const ToolkitOption* option = FindToolkitOption(std::string_view(argument).substr(0, equals));
        if (!option) return "unknown option '" + PrintableName(argument) + "'";
        if (!option->takesValue && equals != std::string::npos)
            return "'" + PrintableName(argument) + "': the option takes no value";
        if (option->takesValue && equals == std::string::npos) {
            if (i + 1 == arguments.size()) return "option '" + argument + "' needs a value";
            // The value is skipped unchecked, so a value such as "-x" is never taken for an
            // unknown option.
            ++i;  // its value, whatever it looks like
        }
    }
    return {};
}

// Always returns kExitTrouble, so a caller can return its result directly.
int UsageError(std::ostream& err, const std::string& reason) {
    err << kProgramName << ": " << reason << "\n"
        << "Try '" << kProgramName << " --help' for more information.\n";
    return kExitTrouble;
}

// Reads the program file's version text and drops its leading "Version"; the rest follows the
// program name and a space unchanged. A text that does not start with the prefix, including an
// empty one, gives the "version unknown" form.
std::string VersionLine(const std::string& programPath) {
    const std::string text = VersionTextOfFile(programPath);
    constexpr std::string_view kPrefix = "Version";
    if (!std::string_view(text).starts_with(kPrefix)) return std::string(kProgramName) + " (version unknown)";
    return std::string(kProgramName) + " " + text.substr(kPrefix.size());
}

// ---------------------------------------------------------------------------
// Reading what is to be checked

struct Input {
    std::string text;
    std::string problem;  // why it could not be read; empty when it was
};

// Reads what "-" names.
using InputReader = std::function<Input()>;

// Shared by the stream, descriptor and regular-file paths, so every oversize input is reported in
// the same words.
constexpr char kTooLarge[] = "larger than 16 MB";

// How much to read next: a chunk, but never beyond one byte over the limit,
// which is all it takes to know that a stream is too large.
std::size_t NextReadSize(const std::string& text, std::size_t chunk) {
    // Cannot underflow, because callers ask only while text.size() <= kLargestCheckedFile.
    // Example: with 16 MB minus 10 bytes read and a 64 KiB chunk it asks for 11 bytes; if all 11
    // arrive the text is one byte over and the loop stops.
    return std::min(chunk, kLargestCheckedFile + 1 - text.size());
}

// Serves the istream-based RunCommandLine; it stops at end of stream, on a failed read, or once
// the text passes the limit.
Input ReadStream(std::istream& in) {
    Input input;
    std::array<char, 64 * 1024> chunk;
    while (input.text.size() <= kLargestCheckedFile) {
        in.read(chunk.data(), static_cast<std::streamsize>(NextReadSize(input.text, chunk.size())));
        // gcount is appended even when the read failed, since a short last read at end of stream
        // still delivered bytes.
        input.text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    // bad() separates a real read error from the eof/fail state that ends every normal read; the
    // error is checked first, so it wins over the size.
    if (in.bad()) input.problem = "cannot read standard input";
    else if (input.text.size() > kLargestCheckedFile) input.problem = kTooLarge;
    return input;
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Closes the descriptor however reading ends.
class Descriptor {
public:
    // Takes ownership of fd; a negative value from a failed open is never closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    // Not copyable, so the descriptor is closed exactly once.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Waits until a named pipe has something to read or its writer has gone;
// false when that does not happen in time.
bool WaitForWriter(int fd) {
    // Waits only for readable data or a hang-up; after a signal the wait starts over with a full
    // timeout.
    pollfd watch{fd, POLLIN, 0};
    while (true) {
        const int ready = ::poll(&watch, 1, kPipeWaitMilliseconds);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // reading will report it
    }
}

// Reads with blocking calls until end of file or one byte past the limit, retrying after EINTR. A
// failed read returns the text gathered so far, with the errno text as the problem.
Input ReadDescriptor(int fd) {
    Input input;
    std::array<char, 64 * 1024> chunk;
    while (input.text.size() <= kLargestCheckedFile) {
        const ssize_t count = ::read(fd, chunk.data(), NextReadSize(input.text, chunk.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            input.problem = ErrnoText(errno);
            return input;
        }
        // A zero count is end of file: the file ended or every writer closed it.
        if (count == 0) break;
        input.text.append(chunk.data(), static_cast<std::size_t>(count));
    }
    if (input.text.size() > kLargestCheckedFile) input.problem = kTooLarge;
    return input;
}

// Opens once and judges the open descriptor with fstat, so the type checked is that of the file
// actually read. Directories, other special files and regular files over the limit are refused
// before any byte is read. A regular file's size is checked up front, while a stream is measured
// as it is read.
Input ReadFile(const std::string& path) {
    // Not blocking on open: a named pipe that nobody writes would hold it forever.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return {{}, ErrnoText(errno)};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return {{}, ErrnoText(errno)};
    if (S_ISDIR(status.st_mode)) return {{}, "is a directory"};
    // Character devices and sockets count as streams along with pipes, but only a pipe gets the
    // wait for a writer.
    const bool stream = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode);
    if (!S_ISREG(status.st_mode) && !stream) return {{}, "is not a regular file or a stream"};
    if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > kLargestCheckedFile)
        return {{}, kTooLarge};
    if (S_ISFIFO(status.st_mode) && !WaitForWriter(file.get()))
        return {{}, "nothing was written to it within " + std::to_string(kPipeWaitMilliseconds / 1000) + " seconds"};
    // From here on a stream is read as it comes, like standard input.
    const int flags = ::fcntl(file.get(), F_GETFL);
    // Blocking mode is restored so ReadDescriptor waits for data instead of getting EAGAIN; if
    // F_GETFL fails the flags stay as they are.
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return ReadDescriptor(file.get());
}

// ---------------------------------------------------------------------------
// Checking and reporting

struct Tally {
    // Counts for one --check run, shared by every CheckOne call; files counts only the inputs that
    // were read.
    int errors = 0;
    int warnings = 0;
    int notes = 0;
    int files = 0;
    // Set by any unreadable input; in RunCheck it outranks findings when the exit status is
    // chosen.
    bool unreadable = false;

    // Each severity adds to exactly one counter; the switch has no default, so a new severity
    // needs a case here.
    void Count(market::Severity severity) {
        switch (severity) {
            case market::Severity::Error: ++errors; break;
            case market::Severity::Warning: ++warnings; break;
            case market::Severity::Note: ++notes; break;
        }
    }
};

// Example: 1 gives "1 error"; 0 and 2 give "0 errors" and "2 errors".
std::string Counted(int count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Example: "0 errors, 2 warnings, 1 note in 3 files".
std::string Summary(const Tally& tally) {
    return Counted(tally.errors, "error") + ", " + Counted(tally.warnings, "warning") + ", " +
           Counted(tally.notes, "note") + " in " + Counted(tally.files, "file");
}

// An unreadable input is reported on err and skipped without stopping the run. Each finding goes
// to out as one line, with the name passed through PrintableName, so a newline in a file name
// cannot split the line.
void CheckOne(const std::string& name, const InputReader& readStandardInput, std::ostream& out, std::ostream& err,
              Tally& tally) {
    // Only the exact name "-" means standard input, including a "-" given after "--".
    const Input input = name == "-" ? readStandardInput() : ReadFile(name);
    const std::string shownName = PrintableName(name);
    if (!input.problem.empty()) {
        err << kProgramName << ": " << shownName << ": " << input.problem << "\n";
        tally.unreadable = true;
        return;
    }
    ++tally.files;
    for (const market::Finding& finding : market::CheckDescription(input.text)) {
        out << shownName << ':' << finding.line << ':' << finding.column << ": " << market::SeverityName(finding.severity)
            << ": " << finding.message << '\n';
        tally.Count(finding.severity);
    }
}

// Unknown options are refused only here, with --check, because without it they would have been
// judged as toolkit options. Every file is tried even after one fails, and the summary is always
// printed.
int RunCheck(const Request& request, const InputReader& readStandardInput, std::ostream& out, std::ostream& err) {
    if (!request.unknownOptions.empty())
        return UsageError(err, "unknown option '" + PrintableName(request.unknownOptions.front()) + "'");
    if (request.files.empty()) return UsageError(err, "--check needs at least one file ('-' for standard input)");
    Tally tally;
    for (const std::string& name : request.files) CheckOne(name, readStandardInput, out, err, tally);
    out << Summary(tally) << '\n';
    out.flush();
    // Example: one unreadable file plus three warnings gives 2, not 1; notes alone give 0.
    if (tally.unreadable) return kExitTrouble;
    return tally.errors + tally.warnings > 0 ? kExitFindings : kExitClean;
}

// Answers a request of ours; nothing when the arguments ask for the windows.
std::optional<int> Answer(const std::vector<std::string>& arguments, const InputReader& readStandardInput,
                          std::ostream& out, std::ostream& err, const std::string& programPath,
                          bool outputClosed = false) {
    // Parsed once; when none of our flags is present, the same arguments are judged again as
    // toolkit options, and only a clean result lets the windows start.
    const Request request = ParseArguments(arguments);
    if (!request.Ours()) {
        const std::string problem = WindowArgumentsProblem(arguments);
        if (problem.empty()) return std::nullopt;
        return UsageError(err, problem);
    }
    try {
        if (!request.misusedOption.empty())
            return UsageError(err, "'" + PrintableName(request.misusedOption) + "': the option takes no value");
        // Refused before anything is written, because the descriptor then points at /dev/null and
        // the output would be lost.
        if (outputClosed) {
            err << kProgramName << ": standard output is closed\n";
            return kExitTrouble;
        }
        int status = kExitClean;
        if (request.help) out << kUsage;
        else if (request.version) out << VersionLine(programPath) << '\n';
        else status = RunCheck(request, readStandardInput, out, err);
        // A failed flush reports a write error on out after help, the version line or the check.
        if (!out.flush()) {
            err << kProgramName << ": cannot write to standard output\n";
            return kExitTrouble;
        }
        return status;
    } catch (const std::exception& error) {
        err << kProgramName << ": " << error.what() << "\n";
        return kExitTrouble;
    }
}

// Which of the standard descriptors 0, 1 and 2 the process was started without.
struct MissingStandardDescriptors {
    bool input = false;
    bool output = false;
};

// Puts /dev/null on every standard descriptor the process was started
// without: otherwise the next file opened would take its number, and reading
// standard input or writing a finding would reach that file instead.
MissingStandardDescriptors FillMissingStandardDescriptors() {
    // Checks 0, 1 and 2 in rising order. Since open returns the lowest free number and lower gaps
    // are filled first, the /dev/null opened for a missing descriptor normally lands on that
    // number; dup2 moves it only when it does not.
    MissingStandardDescriptors missing;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Only EBADF counts as missing; any other fcntl failure leaves the descriptor alone.
        // Standard error is filled too, but is not recorded.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDIN_FILENO) missing.input = true;
        if (fd == STDOUT_FILENO) missing.output = true;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return missing;
}

// A directory on standard input gets the same "is a directory" message as a named one.
Input ReadStandardInputDescriptor() {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) == 0 && S_ISDIR(status.st_mode)) return {{}, "is a directory"};
    return ReadDescriptor(STDIN_FILENO);
}

}  // namespace

// Bytes from 0x20 up, except 0x7F, pass unchanged, so UTF-8 names stay readable. Other control
// bytes become \n, \t, \r, or \x followed by two lowercase hex digits: byte 0x1B becomes \x1b.
std::string PrintableName(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string printable;
    printable.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) printable += c;
        else if (c == '\n') printable += "\\n";
        else if (c == '\t') printable += "\\t";
        else if (c == '\r') printable += "\\r";
        else printable += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    }
    return printable;
}

std::optional<int> RunCommandLine(const std::vector<std::string>& arguments, std::istream& in,
                                  std::ostream& out, std::ostream& err, const std::string& programPath) {
    // Reads "-" from the given istream, so tests can feed standard input without descriptor 0.
    // Nothing is filled in, and output is never treated as closed.
    return Answer(arguments, [&in] { return ReadStream(in); }, out, err, programPath);
}

std::optional<int> RunCommandLine(int argc, char** argv) {
    // Runs before anything else can open a file and take a missing descriptor's number.
    const MissingStandardDescriptors missing = FillMissingStandardDescriptors();
    // Skips argv[0] when there is one; with argc 0 the list is empty, which asks for the windows.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Captures missing by reference; the reader is called only inside Answer, while missing still
    // exists.
    const InputReader readStandardInput = [&missing] {
        return missing.input ? Input{{}, "standard input is closed"} : ReadStandardInputDescriptor();
    };
    return Answer(arguments, readStandardInput, std::cout, std::cerr, RunningProgramPath(), missing.output);
}

}  // namespace cli
