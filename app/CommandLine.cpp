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
#include <iostream>
#include <string_view>

namespace cli {
namespace {

constexpr char kProgramName[] = "quillet";

// How long a named pipe may stay silent before its first byte. Nobody may
// ever open it for writing, and then waiting would never end.
constexpr int kPipeWaitMilliseconds = 10'000;

constexpr char kUsage[] =
    "Usage: quillet [--check FILE...]\n"
    "Builds the floating mini-gallery for auction descriptions. Without options\n"
    "it opens its window.\n"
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

struct Request {
    bool help = false;
    bool version = false;
    bool check = false;
    std::vector<std::string> files;
    std::vector<std::string> unknownOptions;
    std::string misusedOption;  // one of ours given a value ("--check=x")
    bool Ours() const { return help || version || check || !misusedOption.empty(); }
};

bool IsOption(const std::string& argument) { return argument.size() > 1 && argument.front() == '-'; }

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
            request.misusedOption = argument;
        } else {
            request.unknownOptions.push_back(argument);
        }
    }
    return request;
}

int UsageError(std::ostream& err, const std::string& reason) {
    err << kProgramName << ": " << reason << "\n"
        << "Try '" << kProgramName << " --help' for more information.\n";
    return kExitTrouble;
}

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

constexpr char kTooLarge[] = "larger than 16 MB";

// How much to read next: a chunk, but never beyond one byte over the limit,
// which is all it takes to know that a stream is too large.
std::size_t NextReadSize(const std::string& text, std::size_t chunk) {
    return std::min(chunk, kLargestCheckedFile + 1 - text.size());
}

Input ReadStream(std::istream& in) {
    Input input;
    std::array<char, 64 * 1024> chunk;
    while (input.text.size() <= kLargestCheckedFile) {
        in.read(chunk.data(), static_cast<std::streamsize>(NextReadSize(input.text, chunk.size())));
        input.text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    if (in.bad()) input.problem = "cannot read standard input";
    else if (input.text.size() > kLargestCheckedFile) input.problem = kTooLarge;
    return input;
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Closes the descriptor however reading ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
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
    pollfd watch{fd, POLLIN, 0};
    while (true) {
        const int ready = ::poll(&watch, 1, kPipeWaitMilliseconds);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // reading will report it
    }
}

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
        if (count == 0) break;
        input.text.append(chunk.data(), static_cast<std::size_t>(count));
    }
    if (input.text.size() > kLargestCheckedFile) input.problem = kTooLarge;
    return input;
}

Input ReadFile(const std::string& path) {
    // Not blocking on open: a named pipe that nobody writes would hold it forever.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return {{}, ErrnoText(errno)};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return {{}, ErrnoText(errno)};
    if (S_ISDIR(status.st_mode)) return {{}, "is a directory"};
    const bool stream = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode);
    if (!S_ISREG(status.st_mode) && !stream) return {{}, "is not a regular file or a stream"};
    if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > kLargestCheckedFile)
        return {{}, kTooLarge};
    if (S_ISFIFO(status.st_mode) && !WaitForWriter(file.get()))
        return {{}, "nothing was written to it within " + std::to_string(kPipeWaitMilliseconds / 1000) + " seconds"};
    // From here on a stream is read as it comes, like standard input.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return ReadDescriptor(file.get());
}

// ---------------------------------------------------------------------------
// Checking and reporting

struct Tally {
    int errors = 0;
    int warnings = 0;
    int notes = 0;
    int files = 0;
    bool unreadable = false;

    void Count(market::Severity severity) {
        switch (severity) {
            case market::Severity::Error: ++errors; break;
            case market::Severity::Warning: ++warnings; break;
            case market::Severity::Note: ++notes; break;
        }
    }
};

std::string Counted(int count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Summary(const Tally& tally) {
    return Counted(tally.errors, "error") + ", " + Counted(tally.warnings, "warning") + ", " +
           Counted(tally.notes, "note") + " in " + Counted(tally.files, "file");
}

void CheckOne(const std::string& name, std::istream& in, std::ostream& out, std::ostream& err, Tally& tally) {
    const Input input = name == "-" ? ReadStream(in) : ReadFile(name);
    if (!input.problem.empty()) {
        err << kProgramName << ": " << name << ": " << input.problem << "\n";
        tally.unreadable = true;
        return;
    }
    ++tally.files;
    for (const market::Finding& finding : market::CheckDescription(input.text)) {
        out << name << ':' << finding.line << ':' << finding.column << ": " << market::SeverityName(finding.severity)
            << ": " << finding.message << '\n';
        tally.Count(finding.severity);
    }
}

int RunCheck(const Request& request, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!request.unknownOptions.empty())
        return UsageError(err, "unknown option '" + request.unknownOptions.front() + "'");
    if (request.files.empty()) return UsageError(err, "--check needs at least one file ('-' for standard input)");
    Tally tally;
    for (const std::string& name : request.files) CheckOne(name, in, out, err, tally);
    out << Summary(tally) << '\n';
    out.flush();
    if (tally.unreadable) return kExitTrouble;
    return tally.errors + tally.warnings > 0 ? kExitFindings : kExitClean;
}

}  // namespace

std::optional<int> RunCommandLine(const std::vector<std::string>& arguments, std::istream& in,
                                  std::ostream& out, std::ostream& err, const std::string& programPath) {
    const Request request = ParseArguments(arguments);
    if (!request.Ours()) return std::nullopt;
    try {
        if (!request.misusedOption.empty())
            return UsageError(err, "'" + request.misusedOption + "': the option takes no value");
        if (request.help) {
            out << kUsage;
            return kExitClean;
        }
        if (request.version) {
            out << VersionLine(programPath) << '\n';
            return kExitClean;
        }
        return RunCheck(request, in, out, err);
    } catch (const std::exception& error) {
        err << kProgramName << ": " << error.what() << "\n";
        return kExitTrouble;
    }
}

std::optional<int> RunCommandLine(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunCommandLine(arguments, std::cin, std::cout, std::cerr, RunningProgramPath());
}

}  // namespace cli
