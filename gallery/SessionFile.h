#pragma once
// The session file: an INI file read and written with the semantics of the
// Windows private-profile functions. Section and key names match without regard
// to case; a write replaces the key's value in place, or appends the key at the
// end of its section (creating section and file as needed), and keeps every
// other line as it was. Files with CR LF line ends read the same.
//
// Every write replaces the file as a whole (temporary file, flush, rename), so
// an interrupted or failed write never leaves a truncated file behind; a
// temporary file that an interrupted write left is removed by a later one.
// Only a regular file is read or written: anything else (a FIFO, a device, a
// directory) reads as a missing file and refuses writes.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The keys of one section, in the order they are written.
struct SectionValues {
    std::string section;
    KeyValues values;
};

// Every key of the section `section` in the text of a session file, in the
// order the file has them, each value as ReadString gives it back. As for
// ReadString, only the first section of that name counts; comments and blank
// lines are skipped, and a key that stands twice is listed twice.
KeyValues SectionKeys(std::string_view fileText, std::string_view section);

class SessionFile {
public:
    // `path` is the file's name as the user sees it in messages (for example
    // "./ses2.ini"); relative names resolve against the current directory.
    explicit SessionFile(std::string path);

    const std::string& Path() const { return path_; }

    // The key's value, at most 2047 characters; blanks around it and one pair
    // of enclosing quotes (" or ') are dropped. `defaultValue` (without its
    // trailing blanks, cut the same way) when the file, the section or the key
    // is missing or the file cannot be read.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // The value's leading decimal digits, with an optional sign, as an integer
    // (modulo 2^32); 0 when the value does not start with a number;
    // `defaultValue` when the key is missing or its value is empty.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // SectionKeys of the file, read in one pass; none when the file is
    // missing or cannot be read.
    KeyValues ReadSection(const std::string& section) const;

    // Stores `value` so that ReadString gives it back: a value with blanks at
    // either end, or enclosed in a pair of quotes, is stored in double quotes;
    // each CR and LF is stored as a blank, since a line break cannot be stored.
    // Throws QuilletError("Unable to write to <path>") when the write is refused
    // (a file the user may not write, a new file in a directory the user may
    // not write, disk full, no regular file, a dangling link into a missing
    // directory, a file that would be too large to read back, ...). The file is
    // then unchanged.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Writes the keys in their order, giving the very bytes that as many
    // WriteString calls would give, but in one replace of the file: all of
    // them are written or, when the write is refused, none.
    void WriteStrings(const std::string& section, const KeyValues& values);
    // The same for several sections, in their order, in one replace of the file.
    void WriteSections(const std::vector<SectionValues>& sections);

private:
    std::string path_;
};
