/*
 * Finds the window program for a given program file and replaces the running process with it.
 * WindowProgramPlaces derives two candidate paths from the program's own directory.
 * FindWindowProgram takes the first one that is a regular, executable file, and StartWindowProgram
 * execs it with argv unchanged. A shell-style status comes back only when finding or starting it
 * fails.
 */
#include "app/WindowProgram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

namespace cli {
namespace {

const std::filesystem::path kWindowProgram = std::filesystem::path("lib") / "quillet" / "quillet";

bool IsExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> WindowProgramPlaces(const std::string& programPath) {
    if (programPath.empty()) return {};
    const std::filesystem::path directory = std::filesystem::path(programPath).parent_path();
    // Example: for /usr/bin/quillet the places are /usr/lib/quillet/quillet, then
    // /usr/bin/lib/quillet/quillet.
    return {(directory.parent_path() / kWindowProgram).string(), (directory / kWindowProgram).string()};
}

std::string FindWindowProgram(const std::string& programPath) {
    for (const std::string& place : WindowProgramPlaces(programPath))
        if (IsExecutableFile(place)) return place;
    return {};
}

int StartWindowProgram(const std::string& programPath, char** argv, std::ostream& err) {
    const std::string windowProgram = FindWindowProgram(programPath);
    if (windowProgram.empty()) {
        err << "quillet: the window program is missing: no lib/quillet/quillet beside or above "
            << (programPath.empty() ? std::string("the program") : programPath) << "\n";
        return kExitNotFound;
    }
    ::execv(windowProgram.c_str(), argv);
    // execv returns only on failure, so errno here holds the reason.
    err << "quillet: cannot start " << windowProgram << ": " << std::strerror(errno) << "\n";
    return kExitCannotRun;
}

}  // namespace cli
