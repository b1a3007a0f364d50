#pragma once
// The session file: an INI file read and written with the semantics of the
// Windows private-profile functions. Section and key names match without regard
// to case; a write replaces the key's value in place, or appends the key at the
// end of its section (creating section and file as needed), and keeps every
// other line as it was. Files with CR LF line ends read the same.
//
// Every write replaces the file as a whole (temporary file, flush, rename), so
// an interrupted or failed write never leaves a truncated file behind.
#include <string>

class SessionFile {
public:
    // `path` is the file's name as the user sees it in messages (for example
    // "./ses2.ini"); relative names resolve against the current directory.
    explicit SessionFile(std::string path);

    const std::string& Path() const { return path_; }

    // The key's value, at most 2047 characters; `defaultValue` (cut the same
    // way) when the file, the section or the key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // The value read as a decimal integer; `defaultValue` when missing or not a number.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;

    // Throws QuilletError("Unable to write to <path>") when the write is refused
    // (read-only file or directory, disk full, ...). The file is then unchanged.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
    std::string path_;
};
