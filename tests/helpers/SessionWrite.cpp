// Saves keys into a session file as the program does, for tests that have to
// save as another user (run under setpriv):
//   session_write FILE SECTION KEY VALUE [KEY VALUE]...
// Exits 0 when the save is done; else 1 with the error on standard error.
#include "base/Errors.h"
#include "gallery/SessionFile.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: session_write FILE SECTION [KEY VALUE]...\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 3; i + 1 < argc; i += 2) values.emplace_back(argv[i], argv[i + 1]);
    try {
        SessionFile(argv[1]).WriteSections({{argv[2], values}});
        return 0;
    } catch (const QuilletError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
