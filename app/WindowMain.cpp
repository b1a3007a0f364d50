#include "app/QuilletApp.h"

#include <wx/init.h>

wxIMPLEMENT_APP_NO_MAIN(QuilletApp);

// The window program, started by `quillet` with the command line it was given.
int main(int argc, char** argv) {
    return wxEntry(argc, argv);
}
