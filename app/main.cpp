#include "app/CommandLine.h"
#include "app/QuilletApp.h"

#include <wx/init.h>

wxIMPLEMENT_APP_NO_MAIN(QuilletApp);

// Command-line requests (--check, --help, --version) are answered before the
// toolkit starts, so they need no display; anything else opens the windows.
int main(int argc, char** argv) {
    if (const std::optional<int> status = cli::RunCommandLine(argc, argv)) return *status;
    return wxEntry(argc, argv);
}
