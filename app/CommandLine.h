#pragma once
// The requests the program answers on the command line before any window
// exists, so that they need no display: --check FILE..., --help, --version.
// Every other command line (none, or the toolkit's own options) is not ours
// and starts the windows as before.
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Exit statuses of a command-line request.
inline constexpr int kExitClean = 0;     // done; the check found nothing refused or blocked
inline constexpr int kExitFindings = 1;  // the check found an error or a warning
inline constexpr int kExitTrouble = 2;   // a file could not be read, or the command line is wrong

// A file larger than this is not checked.
inline constexpr std::size_t kLargestCheckedFile = 16 * 1024 * 1024;

// Answers `arguments` (without the program name) on the given streams and
// returns the exit status, or returns nothing when they ask for the windows:
// none at all, or only GTK's standard options (--display, --name, ...), which
// the window program takes. Any other option or argument without --check is
// wrong use (status 2). "-" names `in`. `programPath` is the program file,
// whose version note --version reads.
std::optional<int> RunCommandLine(const std::vector<std::string>& arguments, std::istream& in,
                                  std::ostream& out, std::ostream& err, const std::string& programPath);

// The same for main's arguments, on the process's standard streams. Standard
// descriptors the process was started without get /dev/null first; "-" then
// reads as "standard input is closed", and output to a closed standard output
// is refused rather than lost.
std::optional<int> RunCommandLine(int argc, char** argv);

// A file name as printed in findings and messages: control characters are
// escaped (\n, \t, \r, \xHH), so that one finding is always one line.
std::string PrintableName(std::string_view name);

}  // namespace cli
