#pragma once
// What a browser pane is given for an address the program hands it.
#include <string>
#include <string_view>

// Addresses longer than this many UTF-16 code units reach the pane as the
// empty address (the engine then shows a blank page).
inline constexpr std::size_t kMaxAddressUnits = 2998;

// An absolute local path ("/dir/file.htm") becomes a file URI with blanks,
// non-ASCII and URI-reserved characters percent-encoded; anything else goes
// as given. Over-long addresses become "".
std::string NavigationAddress(std::string_view address);

// The local path a file URI names, percent-decoded; "" for any other address.
std::string FilePathOfUri(std::string_view uri);

// Whether the local file an address names is to be read as Windows-1252, as
// browsers read a file that is not valid UTF-8 and declares no character set.
// False for any other address and for a file that cannot be read.
bool IsUndeclaredWindows1252File(std::string_view address);

// `name` in the process's current directory: the current directory, "/", name.
// When the current directory has no path (it was deleted), the name alone: a
// file made under it fails as the directory is gone, where "/" + name would
// land in the root directory.
std::string CurrentDirectoryFile(std::string_view name);

// The start page the preview pane opens first: "startup.htm" in the current
// directory; when that is missing, the copy shipped with the program (beside
// it, or in ../../share/quillet/ when installed in lib/quillet/); when neither exists, the
// current directory's path all the same (the engine then shows its error page),
// or "" (a blank page) when the current directory has no path.
std::string StartPagePath(const std::string& programPath);
