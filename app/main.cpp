#include "app/CommandLine.h"
#include "app/WindowProgram.h"
#include "info/VersionText.h"

#include <iostream>

// Command-line requests (--check, --help, --version) are answered here, by a
// program that links no GUI toolkit, so they need no display and start at
// once; anything else opens the windows in the window program.
int main(int argc, char** argv) {
    if (const std::optional<int> status = cli::RunCommandLine(argc, argv)) return *status;
    return cli::StartWindowProgram(RunningProgramPath(), argv, std::cerr);
}
