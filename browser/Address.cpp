/*
 * Converts between the addresses the program uses and what a browser pane loads. NavigationAddress
 * turns an absolute path into a percent-encoded file URI through FileUri, and FilePathOfUri
 * reverses that for local file URIs. IsUndeclaredWindows1252File reads the file such a URI names.
 * StartPagePath builds on CurrentDirectoryFile, trying the current directory first and then the
 * copies shipped with the program.
 */
#include "browser/Address.h"

#include "base/AsciiText.h"
#include "base/Utf8Text.h"
#include "html/Encoding.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Letters, digits and the listed punctuation pass through unchanged. Every other byte is encoded,
// including space, '%', '?', '#' and each byte of a multi-byte UTF-8 character.
bool KeptInFileUri(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '/': case '-': case '.': case '_': case '~': case '!': case '$': case '&':
    case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case ':': case '@':
        return true;
    default:
        return false;
    }
}

std::string FileUri(std::string_view path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (KeptInFileUri(c)) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            // Each byte becomes two uppercase hex digits, its high nibble and then its low one, so
            // a space (0x20) becomes "%20".
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 0x0F]);
        }
    }
    return uri;
}

}  // namespace

std::string NavigationAddress(std::string_view address)
{
    // The limit counts UTF-16 units, not bytes.
    if (utf8::Utf16Length(address) > kMaxAddressUnits) return {};
    // Only a leading '/' marks a local path; relative names go through as given.
    if (!address.empty() && address.front() == '/') return FileUri(address);
    return std::string(address);
}

std::string FilePathOfUri(std::string_view uri)
{
    if (!ascii::StartsWithNoCase(uri, "file://")) return {};
    std::string_view encoded = uri.substr(7);
    if (ascii::StartsWithNoCase(encoded, "localhost/")) encoded.remove_prefix(9);
    if (!encoded.starts_with('/')) return {};  // another host's file
    return ascii::PercentDecoded(encoded.substr(0, encoded.find_first_of("?#")));
}

bool IsUndeclaredWindows1252File(std::string_view address)
{
    const std::string path = FilePathOfUri(address);
    if (path.empty()) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;  // reading a directory throws
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();  // a read error ends the text, it throws nothing
    return html::IsUndeclaredWindows1252(bytes.view());
}

std::string CurrentDirectoryFile(std::string_view name)
{
    std::error_code error;
    std::string dir = std::filesystem::current_path(error).string();
    if (error || dir.empty()) return std::string(name);
    // No second slash is added when the directory is the root "/".
    if (dir.back() != '/') dir += '/';
    return dir + std::string(name);
}

std::string StartPagePath(const std::string& programPath)
{
    namespace fs = std::filesystem;
    const std::string inCurrentDirectory = CurrentDirectoryFile("startup.htm");
    // This is false when CurrentDirectoryFile fell back to the bare name.
    const bool directoryKnown = inCurrentDirectory.starts_with('/');
    std::error_code error;
    // With no program path there is nowhere else to look, so the current directory's path is used
    // even when the file is missing.
    if (directoryKnown && (fs::exists(inCurrentDirectory, error) || programPath.empty())) return inCurrentDirectory;
    const fs::path programDir = fs::path(programPath).parent_path();
    // The window program lies in <prefix>/lib/quillet/, its start page in <prefix>/share/quillet/.
    const fs::path installed = programDir / ".." / ".." / "share" / "quillet" / "startup.htm";
    // The copy beside the program is tried before the installed one.
    for (const fs::path& shipped : {programDir / "startup.htm", installed}) {
        if (!programPath.empty() && fs::exists(shipped, error)) return fs::weakly_canonical(shipped, error).string();
    }
    // A bare name would go to the engine as a web address: show a blank page instead.
    return directoryKnown ? inCurrentDirectory : std::string();
}
