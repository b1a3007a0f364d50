#pragma once
// The program is two files. `quillet` itself is small and links no GUI
// toolkit, so that the command-line requests start in milliseconds; anything
// else it hands over to the window program by replacing itself with it (the
// process and its id stay the same, so signals sent to it reach the windows).
//
// The window program lies in lib/quillet/ of the installed tree
// (<prefix>/bin/quillet and <prefix>/lib/quillet/quillet) and in lib/quillet/
// beside the program in the build tree (build/quillet and
// build/lib/quillet/quillet). Its file is named `quillet` too, since the
// desktop matches windows to the launcher entry by the program's name.
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Exit statuses when the window program cannot be started, as a shell gives them.
inline constexpr int kExitCannotRun = 126;  // found, but not runnable
inline constexpr int kExitNotFound = 127;   // nowhere to be found

// Where the window program may lie for the program file `programPath`, in
// the order they are tried: the installed tree, then the build tree.
std::vector<std::string> WindowProgramPlaces(const std::string& programPath);

// The first of those places that holds an executable file; "" when none does.
std::string FindWindowProgram(const std::string& programPath);

// Replaces the running process with the window program found for
// `programPath`, handing it `argv` unchanged (its own name included). Returns
// only when that fails, after saying why on `err`, with the exit status.
int StartWindowProgram(const std::string& programPath, char** argv, std::ostream& err);

}  // namespace cli
