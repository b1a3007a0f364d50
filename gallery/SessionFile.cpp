#include "gallery/SessionFile.h"

#include "base/Errors.h"
#include "base/Utf8Text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Values come back through a 2048-character buffer, one place kept for the
// terminating null.
constexpr std::size_t kMaxValueChars = 2047;

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------
// Text helpers

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string_view TrimRight(std::string_view text) {
    const auto last = text.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string_view WithoutTrailingSpaces(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// A value enclosed in a matching pair of quotes is read without them.
std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The text that the reader gets back for `value` as stored in the file.
std::string ValueAsRead(std::string_view stored) {
    return utf8::Left(StripQuotes(Trim(stored)), kMaxValueChars);
}

// The value as it has to be stored so that it reads back as `value`. Line
// breaks cannot be stored (they would end the line and could start a key or a
// section of their own), so each becomes a blank; text that reading would trim
// or unquote is put in double quotes.
std::string ValueAsStored(std::string_view value) {
    std::string stored(value);
    for (char& c : stored)
        if (c == '\r' || c == '\n') c = ' ';
    if (Trim(stored).size() != stored.size() || StripQuotes(stored).size() != stored.size())
        stored = '"' + stored + '"';
    return stored;
}

// ---------------------------------------------------------------------------
// The file as lines, each with its own line end, so that writing it back gives
// the same bytes.

struct Line {
    std::string text;
    std::string eol;  // "\r\n", "\n", or empty for a last line without one
};

struct Document {
    std::string bom;  // a UTF-8 byte order mark in front of the first line, kept as it was
    std::vector<Line> lines;

    static Document Parse(std::string_view content) {
        Document doc;
        if (content.starts_with(kUtf8Bom)) {
            doc.bom = kUtf8Bom;
            content.remove_prefix(kUtf8Bom.size());
        }
        while (!content.empty()) {
            const auto nl = content.find('\n');
            if (nl == std::string_view::npos) {
                doc.lines.push_back({std::string(content), ""});
                break;
            }
            const bool crlf = nl > 0 && content[nl - 1] == '\r';
            const auto textLength = crlf ? nl - 1 : nl;
            doc.lines.push_back({std::string(content.substr(0, textLength)), crlf ? "\r\n" : "\n"});
            content.remove_prefix(nl + 1);
        }
        return doc;
    }

    std::string Serialize() const {
        std::string out = bom;
        for (const Line& line : lines) out += line.text + line.eol;
        return out;
    }

    // New lines follow the file's own line ends: those of its first line break.
    std::string LineEnd() const {
        for (const Line& line : lines)
            if (!line.eol.empty()) return line.eol;
        return "\n";
    }

    // Before a line goes in after `index`, that line must be ended.
    void EndLine(std::size_t index) {
        if (lines[index].eol.empty()) lines[index].eol = LineEnd();
    }
};

// "[name]" gives the name between the brackets; other lines give nothing.
std::optional<std::string_view> SectionHeader(std::string_view text) {
    const auto trimmed = Trim(text);
    if (!trimmed.starts_with('[')) return std::nullopt;
    const auto close = trimmed.rfind(']');
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    return Trim(trimmed.substr(1, close - 1));
}

bool IsCommentOrBlank(std::string_view text) {
    const auto trimmed = Trim(text);
    return trimmed.empty() || trimmed.starts_with(';');
}

// A key line is "name=value"; a line without "=" is a key with an empty value.
struct KeyLine {
    std::string_view name;
    std::string_view value;
};

KeyLine ParseKeyLine(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return {Trim(text), {}};
    return {Trim(text.substr(0, eq)), text.substr(eq + 1)};
}

// Where a key is, or where it would go. Only the first section of the name is
// searched, and the first key of the name in it counts.
struct Location {
    std::optional<std::size_t> section;  // the section's header line
    std::optional<std::size_t> key;      // the key's line
    std::size_t insertAfter = 0;         // the section's last key line, or its header
};

Location Locate(const Document& doc, std::string_view section, std::string_view key) {
    Location where;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const std::string& text = doc.lines[i].text;
        if (const auto name = SectionHeader(text)) {
            if (where.section) break;  // past the end of the section
            if (EqualsNoCase(*name, section)) where.section = where.insertAfter = i;
            continue;
        }
        if (!where.section || IsCommentOrBlank(text)) continue;
        where.insertAfter = i;
        if (EqualsNoCase(ParseKeyLine(text).name, key)) {
            where.key = i;
            break;
        }
    }
    return where;
}

// The key line with its value replaced; the name and the blanks around "="
// stay as they were written.
std::string ReplaceValue(std::string_view text, std::string_view stored) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return std::string(TrimRight(text)) + "=" + std::string(stored);
    auto valueStart = eq + 1;
    const auto afterEq = text.substr(valueStart);
    if (!stored.empty() && !Trim(afterEq).empty()) valueStart += afterEq.find_first_not_of(kBlanks);
    return std::string(text.substr(0, valueStart)) + std::string(stored);
}

void SetValue(Document& doc, const std::string& section, const std::string& key,
              const std::string& stored) {
    const Location where = Locate(doc, section, key);
    if (where.key) {
        doc.lines[*where.key].text = ReplaceValue(doc.lines[*where.key].text, stored);
        return;
    }
    const std::string eol = doc.LineEnd();
    Line keyLine{key + "=" + stored, eol};
    if (where.section) {
        doc.EndLine(where.insertAfter);
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(where.insertAfter) + 1,
                         std::move(keyLine));
        return;
    }
    if (!doc.lines.empty()) doc.EndLine(doc.lines.size() - 1);
    doc.lines.push_back({"[" + section + "]", eol});
    doc.lines.push_back(std::move(keyLine));
}

// ---------------------------------------------------------------------------
// File access

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    bool Close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// No session comes near this size; a larger file is not read into memory.
constexpr off_t kMaxFileBytes = 64 << 20;

bool IsReadableSize(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_size <= kMaxFileBytes; }

// The whole file, or nothing when it cannot be read. Only a regular file of a
// sane size is read: a FIFO would block the open or the read for good and a
// device such as /dev/zero never ends, so these read as missing. The file is
// checked before it is opened (opening some devices has effects of its own)
// and again once open, in case it was swapped in between.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !IsReadableSize(info)) return std::nullopt;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !IsReadableSize(info)) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n == 0) return content;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > static_cast<std::size_t>(kMaxFileBytes)) return std::nullopt;  // it grew meanwhile
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes `data` at the start of the file.
bool WriteAllAt(int fd, std::string_view data) {
    off_t offset = 0;
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

bool InGroup(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

// Whether the mode bits let this user do what `ownerBits` (S_IWUSR, S_IXUSR,
// or both) stand for: the owner's bits apply to the owner, the group's to a
// member of the group, the others' to everyone else, as the system applies
// them to an ordinary user. The superuser is held to the same bits on purpose:
// the system would let it write anything, and a file marked read-only is meant
// to stay as it is.
bool UserMay(const struct stat& info, mode_t ownerBits) {
    mode_t allowed = info.st_mode & S_IRWXO;
    if (info.st_uid == ::geteuid())
        allowed = (info.st_mode & S_IRWXU) >> 6;
    else if (InGroup(info.st_gid))
        allowed = (info.st_mode & S_IRWXG) >> 3;
    const mode_t wanted = ownerBits >> 6;
    return (allowed & wanted) == wanted;
}

std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
    const auto parent = file.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// As many links as the system follows in one path before it gives up.
constexpr int kMaxLinkSteps = 40;

std::optional<std::string> LinkText(const std::filesystem::path& link) {
    std::string text(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);  // it may have been cut: ask again with room to spare
    }
}

// The file a write goes to. A symbolic link is followed, step by step, to the
// file it names, even one that does not exist yet (a dangling link: the write
// creates its target, as editors do), so that the link stays. Nothing when the
// links go round in a loop or cannot be read.
std::optional<std::filesystem::path> ResolveTarget(const std::string& path) {
    std::filesystem::path current(path);
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0)
            return errno == ENOENT ? std::optional(current) : std::nullopt;
        if (!S_ISLNK(info.st_mode)) return current;
        if (followed == kMaxLinkSteps) return std::nullopt;
        const auto text = LinkText(current);
        if (!text || text->empty()) return std::nullopt;
        const std::filesystem::path next(*text);
        current = next.is_absolute() ? next : DirectoryOf(current) / next;
    }
}

// Temporary files are named ".<name>.<process id>.<random>.tmp", so that a
// leftover one can be told apart and its owner found.
std::string TempPrefix(const std::filesystem::path& target) { return "." + target.filename().string() + "."; }

// A new, empty file beside `target` under a name nobody else uses.
std::optional<std::pair<std::filesystem::path, int>> CreateTempBeside(const std::filesystem::path& target) {
    static std::mt19937_64 random{std::random_device{}()};
    const auto prefix = TempPrefix(target) + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto name = DirectoryOf(target) / (prefix + std::to_string(random() % 1000000000) + ".tmp");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return std::pair{name, fd};
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A temporary file of ours, by its name: "<prefix><pid>.<random>.tmp", or
// "<prefix><random>.tmp" as earlier versions made it.
struct TempName {
    std::optional<long long> owner;  // the process that made it
};

std::optional<TempName> ParseTempName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return std::nullopt;
    name.remove_prefix(prefix.size());
    name.remove_suffix(4);
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return AllDigits(name) ? std::optional(TempName{}) : std::nullopt;
    const auto owner = name.substr(0, dot);
    if (!AllDigits(owner) || !AllDigits(name.substr(dot + 1))) return std::nullopt;
    return TempName{std::stoll(std::string(owner))};
}

bool ProcessEnded(long long pid) {
    return pid > 0 && pid <= INT32_MAX && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A save replaces its file within moments; a temporary file older than this
// belongs to no running save, whatever process it names (numbers are reused).
constexpr auto kAbandonedAfter = std::chrono::minutes(5);

// Whether `entry` is a temporary file of ours that no running save can still
// own: its process has ended, or it is too old for any save.
bool IsAbandonedTemp(const std::filesystem::directory_entry& entry, std::string_view prefix) {
    const auto temp = ParseTempName(entry.path().filename().string(), prefix);
    if (!temp) return false;
    std::error_code error;
    if (entry.is_symlink(error) || !entry.is_regular_file(error)) return false;
    const auto modified = entry.last_write_time(error);
    if (error) return false;
    if (std::filesystem::file_time_type::clock::now() - modified > kAbandonedAfter) return true;
    return temp->owner && ProcessEnded(*temp->owner);
}

// Removes what saves that were cut short (killed, power lost) left behind.
void RemoveAbandonedTemps(const std::filesystem::path& target) {
    const std::string prefix = TempPrefix(target);
    std::error_code error;
    std::filesystem::directory_iterator entries(DirectoryOf(target), error);
    if (error) return;
    for (const auto& entry : entries) {
        if (IsAbandonedTemp(entry, prefix)) std::filesystem::remove(entry.path(), error);  // best effort
    }
}

void SyncDirectory(const std::filesystem::path& dir) {
    FileDescriptor handle(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.Get() >= 0) ::fsync(handle.Get());  // best effort: the rename has happened
}

enum class Replaced { Yes, NoTempFile, Failed };

// Replaces `target` by a file holding `content`: the content goes to a
// temporary file that is synced and then renamed over the target, so the
// target is always either the old or the new complete file.
Replaced ReplaceFile(const std::filesystem::path& target, const struct stat* original, std::string_view content) {
    const auto temp = CreateTempBeside(target);
    if (!temp) return Replaced::NoTempFile;
    const auto& [tempPath, fd] = *temp;
    FileDescriptor file(fd);
    bool ok = true;
    if (original) {
        if (original->st_gid != ::getegid())
            (void)::fchown(fd, static_cast<uid_t>(-1), original->st_gid);  // where the user is in that group
        ok = ::fchmod(fd, original->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = file.Close() && ok;
    ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return Replaced::Failed;
    }
    SyncDirectory(DirectoryOf(target));
    return Replaced::Yes;
}

// Makes room for a file of `newSize` bytes before any byte of it changes, so
// that a full disk or a size limit refuses the write while the old text is
// still whole. False when the room cannot be had; the file is then as it was.
bool ReserveSpace(int fd, off_t oldSize, off_t newSize) {
    if (newSize <= oldSize) return true;
    if (::fallocate(fd, 0, oldSize, newSize - oldSize) == 0) return true;
    const bool unsupported = errno == EOPNOTSUPP || errno == ENOSYS;
    // Without fallocate (some file systems) at least the size limit is checked.
    if (unsupported && ::ftruncate(fd, newSize) == 0) return true;
    (void)::ftruncate(fd, oldSize);
    return false;
}

// Writes `content` over the file itself, which keeps the file's owner, mode
// and links: the text goes over the old one, then the file is cut to its
// length. Unlike a replace this is not all or nothing, so the room is made
// first and, should a write still fail, the old text is put back as far as
// possible.
bool WriteInPlace(const std::filesystem::path& target, const struct stat& original, std::string_view content,
                  std::string_view previous) {
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != original.st_dev || opened.st_ino != original.st_ino)
        return false;  // not the file that was read
    const int fd = file.Get();
    const auto oldSize = static_cast<off_t>(previous.size());
    const auto newSize = static_cast<off_t>(content.size());
    if (!ReserveSpace(fd, std::max(oldSize, opened.st_size), newSize)) return false;
    if (WriteAllAt(fd, content) && ::ftruncate(fd, newSize) == 0 && ::fsync(fd) == 0) return file.Close();
    (void)WriteAllAt(fd, previous);  // best effort: the write failed half-way
    (void)::ftruncate(fd, oldSize);
    (void)::fsync(fd);
    return false;
}

}  // namespace

KeyValues SectionKeys(std::string_view fileText, std::string_view section) {
    const Document doc = Document::Parse(fileText);
    KeyValues keys;
    bool inSection = false;
    for (const Line& line : doc.lines) {
        if (const auto name = SectionHeader(line.text)) {
            if (inSection) break;  // past the end of the section
            inSection = EqualsNoCase(*name, section);
            continue;
        }
        if (!inSection || IsCommentOrBlank(line.text)) continue;
        const KeyLine key = ParseKeyLine(line.text);
        keys.emplace_back(std::string(key.name), ValueAsRead(key.value));
    }
    return keys;
}

SessionFile::SessionFile(std::string path) : path_(std::move(path)) {}

std::string SessionFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
    // Trailing blanks of the default are dropped, as the profile functions do.
    const auto fallback = utf8::Left(WithoutTrailingSpaces(defaultValue), kMaxValueChars);
    const auto content = ReadWholeFile(path_);
    if (!content) return fallback;
    const Document doc = Document::Parse(*content);
    const Location where = Locate(doc, section, key);
    if (!where.key) return fallback;
    return ValueAsRead(ParseKeyLine(doc.lines[*where.key].text).value);
}

KeyValues SessionFile::ReadSection(const std::string& section) const {
    const auto content = ReadWholeFile(path_);
    return content ? SectionKeys(*content, section) : KeyValues();
}

int SessionFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    const std::string text = ReadString(section, key, "");
    if (text.empty()) return defaultValue;
    // Leading decimal digits after an optional sign; anything else reads as 0.
    // The number is taken modulo 2^32, as the profile functions do.
    std::string_view digits = text;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

void SessionFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    WriteStrings(section, {{key, value}});
}

void SessionFile::WriteStrings(const std::string& section, const KeyValues& values) {
    WriteSections({{section, values}});
}

void SessionFile::WriteSections(const std::vector<SectionValues>& sections) {
    const auto refuse = [this] { throw QuilletError("Unable to write to " + path_); };

    const auto target = ResolveTarget(path_);
    if (!target) refuse();

    struct stat directory {};
    if (::stat(DirectoryOf(*target).c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode)) refuse();
    const bool mayCreate = UserMay(directory, S_IWUSR | S_IXUSR);

    struct stat original {};
    const bool exists = ::stat(target->c_str(), &original) == 0;
    if (!exists && (errno != ENOENT || !mayCreate)) refuse();
    if (exists && (!S_ISREG(original.st_mode) || !UserMay(original, S_IWUSR))) refuse();

    std::optional<std::string> content = exists ? ReadWholeFile(target->string()) : std::string();
    if (!content) refuse();

    Document doc = Document::Parse(*content);
    for (const SectionValues& section : sections)
        for (const auto& [key, value] : section.values) SetValue(doc, section.section, key, ValueAsStored(value));
    const std::string replacement = doc.Serialize();
    // A file too large to be read back would lose every field at the next start.
    if (replacement.size() > static_cast<std::size_t>(kMaxFileBytes)) refuse();

    // A file of another user stays theirs: it is written in place, as it is
    // where no new file may be made beside it.
    if (exists && (!mayCreate || original.st_uid != ::geteuid())) {
        if (!WriteInPlace(*target, original, replacement, *content)) refuse();
        return;
    }
    // Otherwise every key goes into one new file: a save is all or nothing.
    RemoveAbandonedTemps(*target);
    const Replaced replaced = ReplaceFile(*target, exists ? &original : nullptr, replacement);
    if (replaced == Replaced::Yes) return;
    // A directory that refuses new files although its mode bits allow them
    // (access lists, a read-only mount): the file itself may still take it.
    if (replaced == Replaced::NoTempFile && exists && WriteInPlace(*target, original, replacement, *content)) return;
    refuse();
}
