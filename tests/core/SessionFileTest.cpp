/*
 * Tests a session store that keeps keys under bracketed sections of an INI-style text file. The
 * tests cover reads with defaults, edits that keep every unrelated line and the file's line ends,
 * quoting and cutting of values, the exact refusal message, and saves that leave either the old or
 * the new complete file. Each test gets a fresh temporary directory, runs checks that could hang
 * or exhaust memory in a forked child with a time bound, and compares the file's bytes with
 * fixtures or with the same keys written one at a time. A second group judges saves against mode
 * bits, owners and symbolic links, as this user and, under root, also as an ordinary user through
 * setpriv.
 */
#include "gallery/SessionFile.h"

#include "base/Errors.h"
#include "base/Hosts.h"
#include "base/Utf8Text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. When the file cannot be opened, the stream starts out failed
// and the iterator range is empty, so a missing file gives "".
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's bytes with exactly `content`, truncating what was there. Binary mode leaves
// CR LF pairs and byte order marks as given.
void Spit(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A missing fixture fails the current test but still returns an empty string, so the caller
// carries on and reports its own mismatch.
std::string Fixture(const std::string& name) {
    const auto path = fs::path(QUILLET_FIXTURES) / "session" / name;
    EXPECT_TRUE(fs::exists(path)) << path;
    return Slurp(path);
}

// Concatenates `unit` `count` times, for example Repeat("ab", 3) is "ababab". A count of zero
// gives "".
std::string Repeat(std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// Returns the permission, setuid, setgid and sticky bits (mask 07777) without the file-type bits.
// A failed stat fails the test and the zeroed struct then gives 0.
mode_t PermissionBits(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A fresh directory, removed with everything in it (write bits restored first).
class TempDir {
public:
    // mkdtemp replaces the six X's in the writable buffer in place and creates the directory with
    // mode 0700, so each test starts in an empty directory of its own.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quillet-session-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Tests chmod the directory to 0555 or make its entries unwritable, so write permission is
    // given back before remove_all. Errors are ignored because a destructor must not throw.
    ~TempDir() {
        ::chmod(path_.c_str(), 0700);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }
    // Lists the names directly inside the directory, sorted. Tests compare this with {"ses2.ini"}
    // to show that a save left no temporary file beside the session file.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.insert(entry.path().filename().string());
        return names;
    }

private:
    // Set once by the constructor and never changed, so Path() always names the directory that the
    // destructor removes.
    fs::path path_;
};

// The twelve text fields in the order they are saved, with their default texts.
struct Field {
    // Key under section "1", as passed to ReadString and WriteString.
    const char* key;
    // Default shown on a first run. Several keys share the same text, so a default does not
    // identify its key.
    const char* defaultText;
};
// Index i of this table matches index i of every FieldValues, and the fixtures expect the keys
// saved in exactly this order.
constexpr std::array<Field, 12> kTextFields{{
    {"edtFtrdItmNmbr", "Enter eBay Item Number"},
    {"edtOverdLink", "Enter eBay Item Link"},
    {"edtOverdTitle", "Enter eBay Item Title"},
    {"edtOverdSbtle", "Enter eBay Item Subtitle"},
    {"edtFtrdNmb1", "Enter eBay Item Link"},
    {"edtFtrdNmb2", "Enter eBay Item Link"},
    {"edtFtrdNmb3", "Enter eBay Item Link"},
    {"edtFtrdNmb4", "Enter eBay Item Link"},
    {"edtEbayStoreName", "Enter eBay Store Name"},
    {"edtFeat4Txt", "Related Item"},
    {"edtEbayStoreLink", "Enter eBay Store Link"},
    {"edtStrLinkTxt", "Visit eBay Store"},
}};

using FieldValues = std::array<std::string, 12>;

// The fourteen writes of a full save, in order, each followed by `afterWrite`.
void SaveAll(SessionFile& file, const FieldValues& values, bool maxWindow,
             const std::function<void()>& afterWrite = [] {}) {
    // A full save is fourteen writes: key "1" with "test", the twelve text fields in table order,
    // then the checkbox as "1" or "0". `afterWrite` runs after each write, so a test can inspect
    // every intermediate file state.
    file.WriteString("1", "1", "test");
    afterWrite();
    for (std::size_t i = 0; i < kTextFields.size(); ++i) {
        file.WriteString("1", kTextFields[i].key, values[i]);
        afterWrite();
    }
    file.WriteString("1", "cbAddMaxWindow", maxWindow ? "1" : "0");
    afterWrite();
}

// A full save as one write: the same keys in the same order.
std::vector<std::pair<std::string, std::string>> SaveBatch(const FieldValues& values, bool maxWindow) {
    // Builds the same fourteen pairs in the same order as SaveAll, so a single batch write can be
    // compared byte for byte with the one-key-at-a-time save.
    std::vector<std::pair<std::string, std::string>> batch{{"1", "test"}};
    for (std::size_t i = 0; i < kTextFields.size(); ++i) batch.emplace_back(kTextFields[i].key, values[i]);
    batch.emplace_back("cbAddMaxWindow", maxWindow ? "1" : "0");
    return batch;
}

// The values a first run shows, taken from kTextFields so that the table and the fixture of the
// first save stay in step.
FieldValues DefaultValues() {
    FieldValues values;
    for (std::size_t i = 0; i < kTextFields.size(); ++i) values[i] = kTextFields[i].defaultText;
    return values;
}

#if defined(__SANITIZE_ADDRESS__)
// True when built with AddressSanitizer, detected through the GCC macro or Clang's __has_feature.
// HoldsWithin then skips its address-space cap, because the sanitizer's reservations alone would
// exceed it.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Runs `check` in a child process and gives it `limit` to finish: true when it
// finished in time and held. A check that would hang or eat memory without end
// ends with the child, not with the test run.
bool HoldsWithin(std::chrono::milliseconds limit, const std::function<bool()>& check) {
    // Forking keeps a hang or a runaway allocation inside the child, where the parent can kill it.
    const pid_t child = ::fork();
    // A failed fork counts as a failed check rather than running the check unbounded in the test
    // process.
    if (child < 0) return false;
    if (child == 0) {
        if (!kAddressSanitizer) {  // the sanitizer reserves far more address space
            // Caps the child's address space at 512u << 20 = 536870912 bytes, so reading a huge
            // file into memory fails with an allocation error instead of swapping.
            const rlimit memory{512u << 20, 512u << 20};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        // Any exception, including bad_alloc from the cap, leaves `held` false and exits with
        // status 1.
        bool held = false;
        try {
            held = check();
        } catch (...) {
        }
        ::_exit(held ? 0 : 1);
    }
    // The parent polls with WNOHANG every 2 ms. Past the deadline it kills the child with SIGKILL
    // and reaps it, so no zombie is left and a hung check counts as failed.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Only a normal exit with status 0 counts as held. A child ended by a signal or by exit status
    // 1 does not.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SessionFileTest : public ::testing::Test {
protected:
    // Every test works on ses2.ini inside its own TempDir.
    fs::path Ini() const { return dir_.Path() / "ses2.ini"; }
    // Builds a new SessionFile on each call. A test that calls File() between steps therefore
    // checks what is on disk, not anything an earlier object holds.
    SessionFile File() const { return SessionFile(Ini().string()); }
    void UseFixture(const std::string& name) { Spit(Ini(), Fixture(name)); }
    void UseContent(std::string_view content) { Spit(Ini(), content); }
    std::string Content() const { return Slurp(Ini()); }
    // The exact text expected from a refused write. It names the path as it was given to the
    // constructor.
    std::string UnableToWrite() const { return "Unable to write to " + Ini().string(); }

    TempDir dir_;
};

// With no file present, every read returns the caller's default, and reading must not create the
// file.
TEST_F(SessionFileTest, FirstRunReadsEveryDefaultAndCreatesNothing) {
    const SessionFile file = File();
    for (const Field& field : kTextFields)
        EXPECT_EQ(file.ReadString("1", field.key, field.defaultText), field.defaultText) << field.key;
    EXPECT_EQ(file.ReadInteger("1", "cbAddMaxWindow", 0), 0);
    // ReadInteger returns the given default (7 here), not a fixed zero, when the key is missing.
    EXPECT_EQ(file.ReadInteger("1", "cbAddMaxWindow", 7), 7);
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(SessionFileTest, FirstSaveWritesTheExactFile) {
    SessionFile file = File();
    SaveAll(file, DefaultValues(), false);

    EXPECT_EQ(Content(), Fixture("first_save.ini"));
    // umask can only be read by setting it, so it is set to 0 and the old mask is put back at
    // once. A mask of 022 makes the expected mode 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(PermissionBits(Ini()), 0666 & ~mask);
    // Only the session file may remain, so the save left no temporary file behind.
    EXPECT_EQ(dir_.Entries(), std::set<std::string>{"ses2.ini"});
}

TEST_F(SessionFileTest, SaveKeepsEveryOtherLineAndSectionAfterEachWrite) {
    // kept.ini has lines before any section, a [Hosts] section, an unknown key, another section
    // with an equal key and a second [1] section. All of them must survive each save.
    UseFixture("kept.ini");
    SessionFile file = File();
    EXPECT_EQ(file.ReadString("1", "edtFtrdItmNmbr", "-"), "110011");
    EXPECT_EQ(file.ReadString("1", "edtOverdTitle", "-"), "  Spaced Title  ");
    // edtOverdLink appears only in the second [1] section, so it reads as the default: lookups use
    // only the first section of a name.
    EXPECT_EQ(file.ReadString("1", "edtOverdLink", "default"), "default") << "only the first [1] counts";
    EXPECT_EQ(file.ReadInteger("1", "cbAddMaxWindow", 0), 1);

    // The values include an empty one and one with leading and trailing blanks, so the saved
    // fixture shows how such values are stored.
    const FieldValues typed{"220022", "", "  Spaced Title  ", "Sub", "1", "2", "3", "4",
                            "seller", "Related Item", "http://stores.example/seller", "Visit eBay Store"};
    // The checks run after each of the fourteen writes, so no intermediate state may drop the
    // hosts, unknown keys, the other section or the file's leading comment.
    SaveAll(file, typed, false, [&] {
        const Hosts hosts = LoadHosts(file);
        EXPECT_EQ(hosts.item, "127.0.0.1:8080");
        EXPECT_EQ(hosts.maker, "http://127.0.0.1:8080");
        EXPECT_EQ(file.ReadString("1", "unknownKey", "-"), "keep me");
        EXPECT_EQ(file.ReadString("Other", "edtFtrdItmNmbr", "-"), "not this one");
        EXPECT_TRUE(Content().starts_with("; Quillet session\ngenerator=hand-written\n\n[Hosts]\n"));
    });

    // The final bytes must match kept_saved.ini exactly. Each value is then read back through the
    // same object.
    EXPECT_EQ(Content(), Fixture("kept_saved.ini"));
    for (std::size_t i = 0; i < kTextFields.size(); ++i)
        EXPECT_EQ(file.ReadString("1", kTextFields[i].key, kTextFields[i].defaultText), typed[i])
            << kTextFields[i].key;
    // The default of 1 is passed so that a returned 0 shows that the stored "0" was read.
    EXPECT_EQ(file.ReadInteger("1", "cbAddMaxWindow", 1), 0);
}

// A key written with an empty value is stored as "key=" and reads back as "", not as the default.
// An existing empty key is distinct from a missing one.
TEST_F(SessionFileTest, EmptiedValueComesBackEmptyNotAsDefault) {
    SessionFile file = File();
    file.WriteString("1", "edtOverdTitle", "");
    EXPECT_EQ(Content(), "[1]\nedtOverdTitle=\n");
    EXPECT_EQ(file.ReadString("1", "edtOverdTitle", "Enter eBay Item Title"), "");
}

// The cut counts code points, not bytes, and never splits a UTF-8 sequence. For example, 2050
// four-byte sequences keep 2047 of them, 8188 bytes. 2046 ASCII bytes followed by a three-byte and
// a four-byte sequence make 2048 code points, so the cut keeps 2046 + 3 = 2049 bytes and drops the
// last sequence whole.
TEST_F(SessionFileTest, LongValuesAndDefaultsAreCutTo2047Characters) {
    struct Case {
        const char* name;
        std::string value;
        std::size_t expectedBytes;
    };
    // 2046 ASCII characters leave room for exactly one more code point under the 2047 limit, which
    // places the limit inside the trailing multi-byte sequences.
    const std::string ascii2046 = Repeat("a", 2046);
    const std::vector<Case> cases{
        {"ascii", Repeat("a", 3000), 2047},
        {"exactly 2047", Repeat("b", 2047), 2047},
        {"two-byte", Repeat("\xC3\xA9", 2100), 2047 * 2},
        {"three-byte", Repeat("\xE2\x82\xAC", 2048), 2047 * 3},
        {"four-byte", Repeat("\xF0\x9F\x98\x80", 2050), 2047 * 4},
        {"boundary inside a sequence", ascii2046 + "\xE2\x82\xAC\xF0\x9F\x98\x80", 2046 + 3},
        {"quoted long value", " " + Repeat("c", 2100), 2047},
    };
    SessionFile file = File();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same key is overwritten in each case, so the write replaces the value rather than
        // appending a line.
        file.WriteString("1", "long", c.value);
        const std::string read = file.ReadString("1", "long", "");
        // Byte length, decoded length, UTF-8 validity and prefix are checked together, so a cut
        // that is short, too long or splits a sequence is caught.
        EXPECT_EQ(read.size(), c.expectedBytes);
        EXPECT_EQ(utf8::Decode(read).size(), std::min<std::size_t>(2047, utf8::Decode(c.value).size()));
        EXPECT_TRUE(utf8::IsValid(read));
        EXPECT_TRUE(c.value.starts_with(read));
        // A default passed for a missing key is cut to the same 2047 code points as a stored
        // value.
        EXPECT_EQ(file.ReadString("1", "missing", c.value), read) << "default cut the same way";
    }
}

TEST_F(SessionFileTest, WindowsFileReadsTheSameAndKeepsCrLf) {
    // windows.ini uses CR LF line ends and a quoted value. Reads must match the LF file, and the
    // later writes must keep CR LF.
    UseFixture("windows.ini");
    SessionFile file = File();
    struct Read {
        const char* section;
        const char* key;
        std::string expected;
    };
    const std::vector<Read> reads{
        {"1", "edtFtrdItmNmbr", "330033"},
        {"1", "edtOverdTitle", "Quoted Title"},
        {"1", "edtFeat4Txt", "Caf\xE9 Cr\xE8me"},  // bytes as stored; converting them is the caller's part
        {"Hosts", "Item", "127.0.0.1:9090"},
    };
    // ReadString strips the quotes and the CR from each value.
    for (const Read& r : reads) EXPECT_EQ(file.ReadString(r.section, r.key, "-"), r.expected) << r.key;
    EXPECT_EQ(file.ReadInteger("1", "cbAddMaxWindow", 0), 1);
    EXPECT_EQ(LoadHosts(file).item, "127.0.0.1:9090");

    // Two replacements and one new section. windows_saved.ini expects the new lines ended with CR
    // LF like the rest.
    file.WriteString("1", "edtFtrdItmNmbr", "440044");
    file.WriteString("1", "edtStrLinkTxt", "Visit");
    file.WriteString("New", "k", "v");
    EXPECT_EQ(Content(), Fixture("windows_saved.ini"));
}

// Reading rules: names of sections and keys match without regard to case, blanks and tabs around
// names and values are trimmed, one matching pair of quotes is removed, and a byte order mark is
// skipped. The first of equal keys and the first of equal sections win. For example, the value
// ""d"" loses only its outer pair and reads as "d" with its quotes.
TEST_F(SessionFileTest, ReadingFollowsProfileRules) {
    struct Case {
        const char* name;
        std::string content;
        const char* section;
        const char* key;
        std::string defaultValue;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"blanks around name and value", "[1]\n  Key  =   value  \n", "1", "key", "-", "value"},
        {"tabs around name and value", "[1]\n\tKey\t=\tvalue\t\n", "1", "KEY", "-", "value"},
        {"blanks in the section header", "[ 1 ]\nk=v\n", "1", "k", "-", "v"},
        {"section name case", "[SeCtIoN]\nk=v\n", "section", "K", "-", "v"},
        {"double quotes", "[1]\nk=\"  a  \"\n", "1", "k", "-", "  a  "},
        {"single quotes", "[1]\nk='b'\n", "1", "k", "-", "b"},
        {"quotes that do not match", "[1]\nk=\"c'\n", "1", "k", "-", "\"c'"},
        {"a lone quote", "[1]\nk=\"\n", "1", "k", "-", "\""},
        {"empty quotes", "[1]\nk=\"\"\n", "1", "k", "-", ""},
        {"one pair of quotes only", "[1]\nk=\"\"d\"\"\n", "1", "k", "-", "\"d\""},
        {"equals sign in the value", "[1]\nk=a=b\n", "1", "k", "-", "a=b"},
        {"empty value", "[1]\nk=\n", "1", "k", "-", ""},
        {"key without equals sign", "[1]\nk\n", "1", "k", "-", ""},
        {"first of two equal keys", "[1]\nk=1\nK=2\n", "1", "k", "-", "1"},
        {"only the first section of a name", "[1]\na=1\n[1]\nk=2\n", "1", "k", "-", "-"},
        {"key of another section", "[2]\nk=v\n", "1", "k", "-", "-"},
        {"commented-out key", "[1]\n;k=v\n", "1", "k", "-", "-"},
        {"key before any section", "k=v\n[1]\n", "1", "k", "-", "-"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[1]\nk=v\n", "1", "k", "-", "v"},
        {"no line end at the end", "[1]\nk=v", "1", "k", "-", "v"},
        {"CR LF line ends", "[1]\r\nk= v \r\n", "1", "k", "-", "v"},
        {"trailing blanks of the default", "", "1", "k", "abc  ", "abc"},
    };
    // Each case rewrites the file and reads it through a fresh object, so nothing carries over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseContent(c.content);
        EXPECT_EQ(File().ReadString(c.section, c.key, c.defaultValue), c.expected);
    }
}

// ReadInteger reads leading digits after an optional sign and stops at the first other character:
// "42A9" gives 42, and "0x10" stops at the x and gives 0. Text with no digits gives 0, not the
// default, while a missing or empty value gives the default. Quotes are removed first, so "'12'"
// gives 12. "4294967297" is 2^32 + 1 and comes back as 1, so the value wraps modulo 2^32.
TEST_F(SessionFileTest, ReadIntegerFollowsProfileRules) {
    struct Case {
        const char* stored;  // nullptr: no such key
        int expected;
    };
    const std::vector<Case> cases{
        {nullptr, 5}, {"", 5},        {"1", 1},    {"0", 0},           {" 42 ", 42},
        {"-7", -7},   {"+3", 3},      {"42A9", 42}, {"abc", 0},        {"0x10", 0},
        {"'12'", 12}, {"4294967297", 1}, {"-1", -1}, {"2147483647", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // For the missing case the file holds only the section header, so the section exists and
        // the key does not.
        UseContent(c.stored ? "[1]\nn=" + std::string(c.stored) + "\n" : "[1]\n");
        EXPECT_EQ(File().ReadInteger("1", "n", 5), c.expected);
    }
}

// In-place edit rules. A replacement keeps the stored key's spelling and the blanks around "=" and
// changes only the value. A new key goes right after the section's last key line, before trailing
// blank lines and comments. A missing section is appended at the end with the file's line end. A
// last line without a line end gets one first, so "[2]\nX=1" becomes "[2]\nX=1\n[1]\nC=v\n".
TEST_F(SessionFileTest, WritesEditTheFileInPlace) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string after;
    };
    const std::vector<Case> cases{
        {"replace keeps name spelling and blanks", "[1]\nA = old\nB=2\n", "1", "a", "[1]\nA = v\nB=2\n"},
        {"replace an empty value", "[1]\nA=\nB=2\n", "1", "A", "[1]\nA=v\nB=2\n"},
        {"replace a key without equals sign", "[1]\nA\n", "1", "A", "[1]\nA=v\n"},
        {"replace in a section of other case", "[SECT]\nkey=old\n", "sect", "KEY", "[SECT]\nkey=v\n"},
        {"append before trailing blank lines", "[1]\nA=1\n\n\n[2]\nX=1\n", "1", "C",
         "[1]\nA=1\nC=v\n\n\n[2]\nX=1\n"},
        {"append to an empty section", "[1]\n\n[2]\n", "1", "C", "[1]\nC=v\n\n[2]\n"},
        {"append after the last key, before a comment", "[1]\nA=1\n; note\n", "1", "C",
         "[1]\nA=1\nC=v\n; note\n"},
        {"commented-out key is not the key", "[1]\n;C=old\n", "1", "C", "[1]\nC=v\n;C=old\n"},
        {"append after a last line without line end", "[1]\nA=1", "1", "C", "[1]\nA=1\nC=v\n"},
        {"new section at the end", "[2]\nX=1", "1", "C", "[2]\nX=1\n[1]\nC=v\n"},
        {"new section in an empty file", "", "1", "C", "[1]\nC=v\n"},
        {"CR LF append", "[1]\r\nA=1\r\n", "1", "C", "[1]\r\nA=1\r\nC=v\r\n"},
        {"CR LF new section", "[2]\r\nX=1\r\n", "1", "C", "[2]\r\nX=1\r\n[1]\r\nC=v\r\n"},
        {"only the first section of a name", "[1]\nA=1\n[1]\nC=old\n", "1", "C", "[1]\nA=1\nC=v\n[1]\nC=old\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[1]\nC=old\n", "1", "C", "\xEF\xBB\xBF[1]\nC=v\n"},
        {"lines before the first section kept", "top\n; c\n[1]\nC=old\n", "1", "C", "top\n; c\n[1]\nC=v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseContent(c.before);
        // A temporary object per case writes the value "v", so each expected file differs from its
        // input only where the rule places that value.
        File().WriteString(c.section, c.key, "v");
        EXPECT_EQ(Content(), c.after);
    }
}

// When a value has leading or trailing blanks or tabs, or is wholly in quotes of either kind, it
// is stored inside double quotes, so reading strips exactly that pair. Each CR and each LF becomes
// one blank: "a\r\nb" is stored as "a  b". A value therefore cannot start a new line or section,
// as the injected "[Hosts]" case shows. A lone or mismatched quote is stored bare, since reading
// leaves it untouched.
TEST_F(SessionFileTest, ValuesRoundTripWithoutBreakingTheFile) {
    struct Case {
        std::string value;
        std::string storedLine;
        std::string readBack;
    };
    const std::vector<Case> cases{
        {"plain  inner  blanks", "C=plain  inner  blanks", "plain  inner  blanks"},
        {" lead", "C=\" lead\"", " lead"},
        {"trail ", "C=\"trail \"", "trail "},
        {"\ttabs\t", "C=\"\ttabs\t\"", "\ttabs\t"},
        {"\"quoted\"", "C=\"\"quoted\"\"", "\"quoted\""},
        {"'single'", "C=\"'single'\"", "'single'"},
        {"\"", "C=\"", "\""},
        {"'mixed\"", "C='mixed\"", "'mixed\""},
        {"a\nb", "C=a b", "a b"},
        {"a\r\nb", "C=a  b", "a  b"},
        {"end\n", "C=\"end \"", "end "},
        {"x\n[Hosts]\nItem=evil", "C=x [Hosts] Item=evil", "x [Hosts] Item=evil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case starts without a file, so the whole file must be "[1]\n" plus the stored line.
        std::filesystem::remove(Ini());
        SessionFile file = File();
        file.WriteString("1", "C", c.value);
        EXPECT_EQ(Content(), "[1]\n" + c.storedLine + "\n");
        // Values that contained line breaks do not come back unchanged. The test expects the
        // blank-substituted form instead.
        EXPECT_EQ(file.ReadString("1", "C", "-"), c.readBack);
        // Writing the value read back stores it the same way again.
        file.WriteString("1", "C", c.readBack);
        EXPECT_EQ(Content(), "[1]\n" + c.storedLine + "\n");
    }
}

// A refused write throws QuilletError with the exact message, creates no temporary file and leaves
// the bytes as they were. The same object still reads the key written before the refusal and the
// fixture's value of the refused key.
TEST_F(SessionFileTest, RefusedWriteThrowsAndLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& file)> refuse;
    };
    const std::vector<Case> cases{
        {"read-only file", [](const fs::path&, const fs::path& file) { ::chmod(file.c_str(), 0444); }},
        {"file without any permission", [](const fs::path&, const fs::path& file) { ::chmod(file.c_str(), 0); }},
        {"read-only directory and file", [](const fs::path& dir, const fs::path& file) {
             ::chmod(file.c_str(), 0444);
             ::chmod(dir.c_str(), 0555);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(dir_.Path().c_str(), 0700);
        UseFixture("kept.ini");
        ::chmod(Ini().c_str(), 0644);
        SessionFile file = File();
        file.WriteString("1", "edtFtrdItmNmbr", "written before");

        const std::string before = Content();
        // Permissions are taken away after the object exists, so the refusal must come at write
        // time, not at construction.
        c.refuse(dir_.Path(), Ini());
        try {
            file.WriteString("1", "edtOverdTitle", "refused");
            ADD_FAILURE() << "no error";
        } catch (const QuilletError& error) {
            EXPECT_EQ(std::string(error.what()), UnableToWrite());
        }
        // The directory is still read-only here in the third case, so an entry left beside the
        // file would show in this listing.
        EXPECT_EQ(dir_.Entries(), std::set<std::string>{"ses2.ini"}) << "no temporary file left";
        ::chmod(dir_.Path().c_str(), 0700);
        ::chmod(Ini().c_str(), 0644);
        EXPECT_EQ(Content(), before);
        EXPECT_EQ(file.ReadString("1", "edtFtrdItmNmbr", "-"), "written before");
        EXPECT_EQ(file.ReadString("1", "edtOverdTitle", "-"), "  Spaced Title  ");
    }
}

// The message must echo the relative path as given, and a relative path resolves against the
// current directory.
TEST_F(SessionFileTest, MessageNamesTheRelativePathAndFileLivesInTheCurrentDirectory) {
    struct WorkingDirectory {
        fs::path previous = fs::current_path();
        // The destructor puts back the previous working directory even when a write throws, so
        // later tests run where they started.
        explicit WorkingDirectory(const fs::path& dir) { fs::current_path(dir); }
        ~WorkingDirectory() { fs::current_path(previous); }
    };
    std::string message;
    {
        const WorkingDirectory inDir(dir_.Path());
        SessionFile file("./ses2.ini");
        file.WriteString("1", "k", "v");
        ::chmod("ses2.ini", 0444);
        try {
            file.WriteString("1", "k", "w");
        } catch (const QuilletError& error) {
            message = error.what();
        }
    }
    // The file lies in the test directory, so Content() through the absolute path sees the first
    // write and not the refused one.
    EXPECT_EQ(message, "Unable to write to ./ses2.ini");
    EXPECT_EQ(Content(), "[1]\nk=v\n");
}

// A directory at the file's path reads as missing, and a write throws without replacing or
// emptying the directory.
TEST_F(SessionFileTest, DirectoryInPlaceOfTheFileReadsDefaultsAndRefusesWrites) {
    fs::create_directory(Ini());
    SessionFile file = File();
    EXPECT_EQ(file.ReadString("1", "edtFtrdItmNmbr", "Enter eBay Item Number"), "Enter eBay Item Number");
    EXPECT_THROW(file.WriteString("1", "k", "v"), QuilletError);
    EXPECT_TRUE(fs::is_directory(Ini()));
    EXPECT_EQ(dir_.Entries(), std::set<std::string>{"ses2.ini"});
}

// A session file that is no regular file is read as missing, at once and
// without reading from it, and a save to it is refused; the thing stays as it was.
TEST_F(SessionFileTest, SpecialFilesReadAsMissingAndRefuseSaves) {
    // `make` creates a special entry at the file's path, and `unchanged` checks afterwards, in the
    // parent, that it survived the attempted save.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::function<bool(const fs::path&)> unchanged;
    };
    const std::vector<Case> cases{
        {"FIFO", [](const fs::path& ini) { ASSERT_EQ(::mkfifo(ini.c_str(), 0644), 0); },
         [](const fs::path& ini) { return fs::is_fifo(fs::symlink_status(ini)); }},
        {"link to /dev/zero", [](const fs::path& ini) { fs::create_symlink("/dev/zero", ini); },
         [](const fs::path& ini) { return fs::is_symlink(ini) && fs::read_symlink(ini) == "/dev/zero"; }},
        {"link to a FIFO", [](const fs::path& ini) {
             // The FIFO sits beside the link, and the link target "pipe" is relative, so it
             // resolves against the link's own directory.
             ASSERT_EQ(::mkfifo((ini.parent_path() / "pipe").c_str(), 0644), 0);
             fs::create_symlink("pipe", ini);
         },
         [](const fs::path& ini) { return fs::is_symlink(ini) && fs::is_fifo(ini); }},
        {"link to /dev/null", [](const fs::path& ini) { fs::create_symlink("/dev/null", ini); },
         [](const fs::path& ini) { return fs::is_symlink(ini) && fs::read_symlink(ini) == "/dev/null"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case made, including the FIFO named "pipe", so each case starts
        // with an empty directory.
        for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove(entry.path());
        c.make(Ini());
        const auto entries = dir_.Entries();
        // Opening a FIFO for reading blocks without a writer, and /dev/zero never ends. The check
        // runs in a child with a 3 s limit, so a read that blocks or grows without end fails the
        // case instead of stalling the run.
        EXPECT_TRUE(HoldsWithin(std::chrono::seconds(3), [&] {
            SessionFile file = File();
            // Reads must return defaults at once: the plain string, the integer and the values
            // LoadHosts gives for a default Hosts.
            const bool defaults = file.ReadString("1", "edtFtrdItmNmbr", "Enter eBay Item Number") ==
                                      "Enter eBay Item Number" &&
                                  file.ReadInteger("1", "cbAddMaxWindow", 0) == 0 &&
                                  LoadHosts(file).item == Hosts{}.item;
            // True only for a QuilletError with the exact message. A write that returns normally
            // gives false, and any other exception escapes to HoldsWithin, which counts it as
            // failure.
            const auto refused = [&](const std::function<void()>& write) {
                try {
                    write();
                } catch (const QuilletError& error) {
                    return std::string(error.what()) == UnableToWrite();
                }
                return false;
            };
            // Both the single-key write and the batch write must be refused.
            return defaults && refused([&] { file.WriteString("1", "k", "v"); }) &&
                   refused([&] { file.WriteStrings("1", {{"1", "test"}, {"k", "v"}}); });
        })) << "not read as missing at once, or the save was not refused";
        // Checked in the parent after the child has ended: the special entry and the directory
        // listing are as before.
        EXPECT_TRUE(c.unchanged(Ini()));
        EXPECT_EQ(dir_.Entries(), entries);
    }
}

// A regular file too large for any session is not read into memory either; a
// save is refused so that the file is not lost.
TEST_F(SessionFileTest, FileBeyondTheSizeBoundReadsAsMissingAndRefusesSaves) {
    // A regular file whose first bytes hold a real key, so reading it as missing is checked
    // against a value it does contain.
    UseContent("[1]\nedtFtrdItmNmbr=110011\n");
    // Extends the file to 2ll << 30 = 2147483648 bytes.
    ASSERT_EQ(::truncate(Ini().c_str(), 2ll << 30), 0);  // sparse: takes no disk space
    SessionFile file = File();
    // Runs in a child whose address space HoldsWithin caps at 512 MiB, so loading the 2 GiB file
    // would fail the check instead of succeeding.
    EXPECT_TRUE(HoldsWithin(std::chrono::seconds(10), [&] {
        return file.ReadString("1", "edtFtrdItmNmbr", "default") == "default";
    }));
    // The save is refused rather than writing a file that holds only the keys read.
    EXPECT_THROW(file.WriteStrings("1", {{"edtFtrdItmNmbr", "220022"}}), QuilletError);
    // The size is unchanged, so the file was neither rewritten nor truncated.
    EXPECT_EQ(fs::file_size(Ini()), 2ull << 30);
    EXPECT_EQ(dir_.Entries(), std::set<std::string>{"ses2.ini"});
}

// A save keeps the file's mode, here 0640, and a save through a symbolic link edits the target
// while the link stays a link.
TEST_F(SessionFileTest, WriteKeepsPermissionBitsAndSymbolicLinks) {
    UseContent("[1]\nk=old\n");
    ::chmod(Ini().c_str(), 0640);
    File().WriteString("1", "k", "new");
    EXPECT_EQ(PermissionBits(Ini()), 0640u);

    const fs::path link = dir_.Path() / "linked.ini";
    fs::create_symlink(Ini(), link);
    SessionFile(link.string()).WriteString("1", "k", "through link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Content(), "[1]\nk=through link\n");
}

// Restores the file-size limit and the signal it raises when the test ends.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing the
    // process. Only the soft limit is lowered, and the saved limits and handler are restored in
    // the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previousHandler_);
    }

private:
    // Holds both the soft and the hard limit read at construction.
    rlimit saved_{};
    // The SIGXFSZ disposition before construction, put back by the destructor.
    sighandler_t previousHandler_;
};

// A full disk: the save stops at the first key that no longer fits, the keys
// before it stay written and the file is never left half-written.
TEST_F(SessionFileTest, SaveStoppedByFullDiskKeepsEarlierKeysAndACompleteFile) {
    // With these values the expected layout fits the header and five keys in 262 bytes, and a
    // sixth key would make 312, beyond the 300-byte limit. The loop is therefore expected to stop
    // part-way.
    constexpr std::size_t kLimit = 300;
    FieldValues values;
    // Each value is "value i" plus 30 x's, 37 bytes for single-digit i, so the lines are long
    // enough to reach the limit after a few keys.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = "value " + std::to_string(i) + Repeat("x", 30);

    SessionFile file = File();
    std::size_t written = 0;
    std::string message;
    {
        // Scoped so the limit and the signal handler are restored before the test reads the file
        // back.
        const FileSizeLimit limit(kLimit);
        try {
            // `written` counts completed writes. When a write throws, it stays at the index of the
            // refused key.
            for (; written < values.size(); ++written) file.WriteString("1", kTextFields[written].key, values[written]);
        } catch (const QuilletError& error) {
            message = error.what();
        }
    }
    EXPECT_EQ(message, UnableToWrite());
    // The limit must fall part-way: at least one key saved and at least one refused.
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, values.size());

    // The expected file is the header plus exactly the keys that went through, in order, each
    // complete.
    std::string expected = "[1]\n";
    for (std::size_t i = 0; i < written; ++i) expected += std::string(kTextFields[i].key) + "=" + values[i] + "\n";
    EXPECT_EQ(Content(), expected);
    // The refused key must be absent, not present with a cut value.
    EXPECT_EQ(file.ReadString("1", kTextFields[written].key, "default"), "default");
    EXPECT_EQ(dir_.Entries(), std::set<std::string>{"ses2.ini"});
}

// One batch write leaves the very bytes that its keys written one after the
// other leave, whatever the file held before.
TEST_F(SessionFileTest, BatchWriteGivesTheBytesOfOneWriteAfterAnother) {
    FieldValues typed;
    for (std::size_t i = 0; i < typed.size(); ++i) typed[i] = "value " + std::to_string(i);
    // Values that exercise quoting, line breaks, an empty value, a value cut to 2047 code points
    // and a value wholly in quotes.
    typed[2] = "  Spaced  ";
    typed[3] = "two\r\nlines\n";
    typed[4] = "";
    typed[5] = Repeat("\xE2\x82\xAC", 2100);
    typed[6] = "\"quoted\"";
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nothing: no file
        std::vector<std::pair<std::string, std::string>> batch;
    };
    // "a" matches "A" without regard to case, so the third pair replaces the first one's value.
    // The empty batch on a file without a final line end must leave the bytes untouched, since no
    // write adds the line end.
    const std::vector<Case> cases{
        {"first save", std::nullopt, SaveBatch(DefaultValues(), false)},
        {"kept lines and sections", Fixture("kept.ini"), SaveBatch(typed, true)},
        {"CR LF file", Fixture("windows.ini"), SaveBatch(typed, false)},
        {"byte order mark, no final line end", "\xEF\xBB\xBF[1]\nedtFeat4Txt=x", SaveBatch(typed, false)},
        {"section elsewhere, key without equals", "[2]\nk=1\n[1]\nedtOverdTitle\n\n; end\n", SaveBatch(typed, true)},
        {"a key twice in the batch", "[1]\nA=0\n", {{"A", "1"}, {"B", "2"}, {"a", "3"}}},
        {"empty batch", "[1]\nA=0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the file to the case's starting bytes, or to no file, before each of the two
        // passes.
        const auto start = [&] {
            std::error_code ignored;
            fs::remove(Ini(), ignored);
            if (c.before) UseContent(*c.before);
        };
        start();
        SessionFile file = File();
        for (const auto& [key, value] : c.batch) file.WriteString("1", key, value);
        // Empty when no write created the file, so both passes can be compared even when nothing
        // was made.
        const std::optional<std::string> oneByOne = fs::exists(Ini()) ? std::optional(Content()) : std::nullopt;

        start();
        file.WriteStrings("1", c.batch);
        // The bytes of the batch write must equal those of the one-by-one writes.
        EXPECT_EQ(fs::exists(Ini()) ? std::optional(Content()) : std::nullopt, oneByOne);
        // One entry when the file exists and none otherwise, so no temporary file is left.
        EXPECT_EQ(dir_.Entries().size(), fs::exists(Ini()) ? 1u : 0u) << "no temporary file left";
    }
}

// A refused batch writes none of its keys, not even the ones that would have fit.
TEST_F(SessionFileTest, RefusedBatchWriteChangesNothing) {
    FieldValues values;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = "value " + std::to_string(i) + Repeat("x", 30);
    struct Case {
        const char* name;
        std::function<void()> refuse;
        std::function<void()> allow;
    };
    // Declared before the cases so that their lambdas can capture it by reference, emplacing the
    // limit to refuse and resetting it to allow.
    std::optional<FileSizeLimit> limit;
    const std::vector<Case> cases{
        {"read-only file", [&] { ::chmod(Ini().c_str(), 0444); }, [&] { ::chmod(Ini().c_str(), 0644); }},
        {"disk full half-way", [&] { limit.emplace(Fixture("kept.ini").size() + 200); }, [&] { limit.reset(); }},
        // Written in place there: the room is taken before any byte changes.
        {"disk full half-way, read-only directory",
         [&] {
             ::chmod(dir_.Path().c_str(), 0555);
             limit.emplace(Fixture("kept.ini").size() + 200);
         },
         [&] {
             limit.reset();
             ::chmod(dir_.Path().c_str(), 0700);
         }},
        {"too large to be read back", [&] { values[1] = Repeat("x", 65 << 20); }, [&] { values[1] = "short"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the fixture with mode 0644, after the previous case's `allow` has
        // undone its refusal.
        UseFixture("kept.ini");
        ::chmod(Ini().c_str(), 0644);
        const std::string before = Content();
        c.refuse();
        try {
            File().WriteStrings("1", SaveBatch(values, true));
            ADD_FAILURE() << "no error";
        } catch (const QuilletError& error) {
            EXPECT_EQ(std::string(error.what()), UnableToWrite());
        }
        c.allow();
        // The file must equal its bytes from before the save, so a refused save writes no key.
        EXPECT_EQ(Content(), before) << "a refused save writes no key";
        EXPECT_EQ(dir_.Entries(), std::set<std::string>{"ses2.ini"});
    }
}

// The temporary files of saves, by the name they are made under.
std::set<std::string> TempFiles(const TempDir& dir) {
    // Temporary files of a save are hidden names that start with ".ses2.ini." and end with ".tmp",
    // in the same directory as the file.
    std::set<std::string> temps;
    for (const std::string& name : dir.Entries())
        if (name.starts_with(".ses2.ini.") && name.ends_with(".tmp")) temps.insert(name);
    return temps;
}

// A whole save killed at any moment leaves either the old or the new complete
// file, never some keys of each; a temporary file it leaves behind is removed
// by the next save.
TEST_F(SessionFileTest, KilledSaveLeavesAllOldOrAllNewAndNextSaveClearsItsLeftover) {
    // Starts from kept.ini so that the three complete files differ in many lines.
    UseFixture("kept.ini");
    const std::string original = Content();
    // Each value is its mark, its index and 20 KiB of the mark, so a full save writes roughly 240
    // KiB. That widens the window in which a kill lands in the middle of a save.
    const auto valuesOf = [](char mark) {
        FieldValues values;
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = std::string(1, mark) + std::to_string(i) + Repeat(std::string(1, mark), 20 * 1024);
        return values;
    };
    const FieldValues a = valuesOf('A'), b = valuesOf('B');

    // The complete files that the writer can produce, made elsewhere.
    const auto completeWith = [&](const FieldValues& values, bool maxWindow) {
        // Each expected complete file is made in a separate scratch directory by applying the same
        // batch to the original bytes, so the test never guesses the writer's layout.
        TempDir scratch;
        const fs::path path = scratch.Path() / "ses2.ini";
        Spit(path, original);
        SessionFile(path.string()).WriteStrings("1", SaveBatch(values, maxWindow));
        return Slurp(path);
    };
    const std::set<std::string> complete{original, completeWith(a, true), completeWith(b, false)};
    // The original and the two saves must differ, or a mixed file could not be told apart from a
    // complete one.
    ASSERT_EQ(complete.size(), 3u);

    // A fixed seed makes the pattern of sleep lengths the same on every run.
    std::mt19937 random(12345);
    std::set<std::string> seen;
    std::size_t leftovers = 0;
    // Forty rounds, and more (a bounded number) until one kill has caught a
    // save half-way: on a busy machine the kills can keep missing the window.
    for (int round = 0; round < 40 || (leftovers == 0 && round < 400); ++round) {
        // The child saves forever, alternating b (n even) and a (n odd), until it is killed.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                SessionFile file(Ini().string());
                for (unsigned n = 0;; ++n)
                    file.WriteStrings("1", n % 2 ? SaveBatch(a, true) : SaveBatch(b, false));
            } catch (...) {
            }
            ::_exit(1);
        }
        // Every fourth round waits up to 10 s for the file to change, so a slow disk still lets
        // some saves finish before the kill.
        if (round % 4 == 3) {
            // Now and then wait until a save has got through, so that the
            // writer is sure to make progress even on a slow disk.
            const std::string before = Content();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (Content() == before && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Sleeps between 0 and 19999 microseconds before the kill, so kills land at varied points
        // in a save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The writer must still have been running when killed. An exit on its own means a save
        // threw.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";

        const std::string content = Content();
        // After the kill the file must equal one of the three complete files, never a mix of keys
        // or a truncated file.
        ASSERT_TRUE(complete.contains(content)) << "round " << round << ": a mix or a partial file of "
                                                << content.size() << " bytes";
        seen.insert(content);
        for (const std::string& temp : TempFiles(dir_))
            EXPECT_TRUE(temp.starts_with(".ses2.ini.")) << temp;
        // Adds this round's leftover temporary files. A nonzero total shows that a kill did land
        // in the middle of a save.
        leftovers += TempFiles(dir_).size();

        // The next save (here one that writes no key, so the file stays as
        // it was) clears what the killed one left.
        File().WriteStrings("1", {});
        EXPECT_EQ(Content(), content);
        // After that save only the session file may remain.
        EXPECT_EQ(dir_.Entries(), std::set<std::string>{"ses2.ini"}) << "round " << round;
    }
    // At least two distinct files seen, so the writer finished at least one save.
    EXPECT_GE(seen.size(), 2u) << "the writer never got a save done";
    EXPECT_GE(leftovers, 1u) << "no save was ever killed half-way";
}

// Leftover temporary files: removed when no running save can own them (their
// process is gone, or they are too old for any save), kept otherwise; files
// that only look alike are never touched.
TEST_F(SessionFileTest, SaveRemovesOnlyLeftoversThatNoRunningSaveOwns) {
    // A process that is surely gone: a child that has ended and been waited for.
    const pid_t gone = ::fork();
    // The child exits at once, and once it has been waited for its process number names no running
    // process.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // A second instance, alive while the test runs.
    const pid_t alive = ::fork();
    // The second child blocks in pause() until it is killed at the end of the test.
    if (alive == 0) {
        ::pause();
        ::_exit(0);
    }
    // Leftover names have the form ".ses2.ini.<pid>.<n>.tmp", with the process number first.
    const std::string goneName = ".ses2.ini." + std::to_string(gone) + ".123.tmp";
    const std::string aliveName = ".ses2.ini." + std::to_string(alive) + ".456.tmp";
    const std::string ownName = ".ses2.ini." + std::to_string(::getpid()) + ".789.tmp";
    struct Case {
        std::string name;
        int ageMinutes;
        bool removed;
    };
    // A leftover is removed when its process is gone or when it is 120 minutes old. It is kept
    // when its process is alive, or is this process, and the file is fresh. A name with no process
    // number is removed only by age. Names outside the exact pattern are never touched, even when
    // old.
    const std::vector<Case> cases{
        {goneName, 0, true},
        {aliveName, 0, false},               // a second instance in the middle of its save
        {aliveName, 120, true},              // no save takes that long: its number was reused
        {ownName, 0, false},
        {".ses2.ini.987654321.tmp", 0, false},   // no process number: only age tells
        {".ses2.ini.987654321.tmp", 120, true},
        {".ses2.ini.bak", 120, false},
        {".ses2.ini.12.x.tmp", 120, false},
        {".other.ini." + std::to_string(gone) + ".1.tmp", 120, false},
        {"ses2.ini." + std::to_string(gone) + ".1.tmp", 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " aged " + std::to_string(c.ageMinutes) + " min");
        UseContent("[1]\nk=old\n");
        Spit(dir_.Path() / c.name, "half a save");
        // Backdates the leftover's modification time by the case's age in minutes.
        const auto then = fs::file_time_type::clock::now() - std::chrono::minutes(c.ageMinutes);
        fs::last_write_time(dir_.Path() / c.name, then);
        // The save must both write the key and clean leftovers.
        File().WriteStrings("1", {{"k", "new"}});
        EXPECT_EQ(Content(), "[1]\nk=new\n");
        EXPECT_EQ(fs::exists(dir_.Path() / c.name), !c.removed);
        std::error_code ignored;
        // Removes a kept leftover so it does not count in the next case.
        fs::remove(dir_.Path() / c.name, ignored);
    }
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
}

// Several sections in one write give the very bytes that one write per key
// gives, in the same order; a refused one changes nothing.
TEST_F(SessionFileTest, WriteOfSeveralSectionsGivesTheBytesOfOneWriteAfterAnother) {
    // Section "1" appears twice, and "Marketplace" and "marketplace" name the same section without
    // regard to case. A batch of several sections must still equal the single writes in this
    // order.
    const std::vector<SectionValues> save{
        {"1", SaveBatch(DefaultValues(), true)},
        {"Marketplace", {{"Site", "ebay.de"}}},
        {"1", {{"edtFtrdItmNmbr", "twice in one save"}}},
        {"marketplace", {{"site", " spaced "}, {"Other", ""}}},
    };
    const std::vector<std::optional<std::string>> befores{
        std::nullopt,
        Fixture("kept.ini"),
        Fixture("windows.ini"),
        std::string("[Marketplace]\nSite=ebay.com\n[1]\nedtFeat4Txt=x"),
    };
    for (const auto& before : befores) {
        SCOPED_TRACE(before ? *before : "no file");
        const auto start = [&] {
            std::error_code ignored;
            fs::remove(Ini(), ignored);
            if (before) UseContent(*before);
        };
        start();
        // One fresh object per key, so the expected bytes come only from single writes that follow
        // the file.
        for (const SectionValues& section : save)
            for (const auto& [key, value] : section.values) File().WriteString(section.section, key, value);
        const std::string oneByOne = Content();

        start();
        // The same sections in one call, starting from the same bytes.
        File().WriteSections(save);
        EXPECT_EQ(Content(), oneByOne);
        EXPECT_EQ(dir_.Entries(), std::set<std::string>{"ses2.ini"});
    }

    // With the fixture read-only, a WriteSections of several sections throws and leaves the
    // fixture's bytes.
    UseFixture("kept.ini");
    ::chmod(Ini().c_str(), 0444);
    EXPECT_THROW(File().WriteSections(save), QuilletError);
    EXPECT_EQ(Content(), Fixture("kept.ini"));
}

// ---------------------------------------------------------------------------
// Saves and the file system's rights, judged by the mode bits against the
// saver's ids and groups, as this user and, when the tests run as root (whom
// the system lets write anything), as an ordinary user by way of setpriv.

struct Account {
    // User id a save runs as, or that owns a file.
    uid_t uid;
    // Group id paired with `uid`. Savers are given no other groups.
    gid_t gid;
};

// Used as the ordinary user for setpriv and as the other owner when root saves.
constexpr Account kOrdinaryUser{65534, 65534};
constexpr Account kRoot{0, 0};

// Who saves: this process itself, or an ordinary user with no other groups.
struct Saver {
    // Shown in the trace and in notes.
    std::string name;
    Account account;
    // True when the save runs in a child under setpriv rather than in this process.
    bool throughSetpriv;
    // Somebody else, whose files the saver is given; none when this process
    // cannot make files for another user.
    std::optional<Account> other;
};

// Returns one saver when not running as root. Under root it returns root, with the ordinary user
// as the other owner, plus the ordinary user through setpriv, with root as the other owner, when
// /usr/bin/setpriv exists.
std::vector<Saver> Savers() {
    const Account self{::geteuid(), ::getegid()};
    if (self.uid != 0) return {{"this user", self, false, std::nullopt}};
    std::vector<Saver> savers{{"root", self, false, kOrdinaryUser}};
    if (fs::exists("/usr/bin/setpriv")) savers.push_back({"an ordinary user through setpriv", kOrdinaryUser, true, kRoot});
    return savers;
}

// Runs `argv` and gives its exit status (-1 when it did not exit) and what it
// wrote on standard error.
std::pair<int, std::string> RunProgram(const std::vector<std::string>& argv) {
    // Standard error goes into a pipe, and standard output stays inherited.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {-1, "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // execv takes args[0] as a path with no PATH search. If it fails, the child exits with
        // 127.
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string err;
    char buffer[512];
    // Reads until end of file. EINTR is retried and any other read error stops the loop with what
    // was gathered.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 when the program was ended by a signal rather than exiting.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// Saves `value` as key "k" of section "1" as `saver`: the error's message, or
// nothing when the save was done.
std::optional<std::string> SaveAs(const Saver& saver, const fs::path& file, const std::string& value = "new value") {
    // In this process the save is a one-pair WriteStrings, and a QuilletError becomes its message.
    if (!saver.throughSetpriv) {
        try {
            SessionFile(file.string()).WriteStrings("1", {{"k", value}});
            return std::nullopt;
        } catch (const QuilletError& error) {
            return std::string(error.what());
        }
    }
    // Otherwise the helper program set at build time runs under setpriv with the saver's ids and
    // no extra groups, taking the file, section, key and value as arguments.
    const auto [status, err] = RunProgram({"/usr/bin/setpriv", "--reuid=" + std::to_string(saver.account.uid),
                                           "--regid=" + std::to_string(saver.account.gid), "--clear-groups",
                                           QUILLET_SESSION_WRITE, file.string(), "1", "k", value});
    if (status == 0) return std::nullopt;
    // Exit status 1 with a message ending in a newline is the helper's refusal. The newline is cut
    // so the text compares equal to the message from this process.
    if (status == 1 && err.ends_with('\n')) return err.substr(0, err.size() - 1);
    // Any other status gives text that cannot equal the refusal message, so the case fails with
    // the helper's output shown.
    return "the helper failed (status " + std::to_string(status) + "): " + err;
}

// Chown to another user needs root. A failed ASSERT returns only from this helper, and the failure
// is still recorded.
void MakeOwned(const fs::path& path, std::string_view content, Account owner, mode_t mode) {
    Spit(path, content);
    ASSERT_EQ(::chown(path.c_str(), owner.uid, owner.gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The inode tells a replaced file from one written in place. The mode keeps the file-type bits, so
// a link and a regular file compare unequal.
struct FileState {
    ino_t inode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    bool operator==(const FileState&) const = default;
};

// lstat describes a link itself, not its target. Empty when nothing exists at the path.
std::optional<FileState> StateOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return FileState{info.st_ino, info.st_uid, info.st_gid, info.st_mode};
}

// Every entry under `dir`, with what each link points at.
std::set<std::string> Tree(const fs::path& dir) {
    // Symbolic links to directories are not followed. Each link's target is part of its entry, so
    // a retargeted link counts as a change.
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = entry.path().lexically_relative(dir).string();
        if (entry.is_symlink()) name += " -> " + fs::read_symlink(entry.path()).string();
        entries.insert(name);
    }
    return entries;
}

// A directory that every user may enter, removed with all it holds.
class OpenScratch {
public:
    // Mode 0755 lets the ordinary user reach directories inside the scratch directory.
    OpenScratch() { ::chmod(dir_.Path().c_str(), 0755); }
    // Makes a subdirectory owned by `owner`. Chown to another user fails without root and is
    // reported through EXPECT.
    fs::path Fresh(const std::string& name, Account owner) const {
        const fs::path path = dir_.Path() / name;
        fs::create_directory(path);
        EXPECT_EQ(::chown(path.c_str(), owner.uid, owner.gid), 0);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // Gives every directory, though not links to one, mode 0755 so the member TempDir, destroyed
    // after this body, can empty them.
    ~OpenScratch() {
        for (const auto& entry : fs::recursive_directory_iterator(dir_.Path()))
            if (fs::is_directory(entry.symlink_status())) ::chmod(entry.path().c_str(), 0755);
    }

private:
    TempDir dir_;
};

// kOld ends with a comment line, so in-place and replacing saves can both be seen to keep lines
// other than the key.
constexpr std::string_view kOld = "[1]\nk=old\n; kept\n";
constexpr std::string_view kNew = "[1]\nk=new value\n; kept\n";

enum class Outcome {
    // The expected outcome when the save is denied.
    Refused,   // the message, and the files as they were
    // The expected outcome when the file is replaced by a new one.
    Replaced,  // a new file renamed over the old one, as the saver's
    // The expected outcome when the existing file is rewritten.
    InPlace,   // the same file, owner and mode kept
    // The expected outcome when a dangling link leads to a new file.
    Created,   // the file the dangling link names, made by the saver
};

struct RightsCase {
    const char* name;
    std::function<void(const fs::path& dir, const Saver& saver)> arrange;  // makes dir/ses2.ini
    Outcome outcome;
    // Relative to the case directory, and used only for Created.
    const char* created = "";  // for Created: the new file, under dir
    // Such a case is skipped when the saver has no other account, that is when not running as
    // root.
    bool needsOther = false;   // gives the saver a file of somebody else
};

TEST(SessionFileRights, SavesFollowTheModeBitsOwnersAndLinks) {
    // The saver's own file with `fileMode`. The directory mode is applied after the file is made,
    // so making it works even for 0555.
    const auto own = [](mode_t dirMode, mode_t fileMode) {
        return [=](const fs::path& dir, const Saver& saver) {
            MakeOwned(dir / "ses2.ini", kOld, saver.account, fileMode);
            ::chmod(dir.c_str(), dirMode);
        };
    };
    // A file of the other user; its group is the saver's when `saverGroup`.
    const auto others = [](mode_t dirMode, mode_t fileMode, bool saverGroup) {
        // Owned by the other account, with the saver's group when `saverGroup`, so write bits for
        // the group apply to the saver.
        return [=](const fs::path& dir, const Saver& saver) {
            const Account owner{saver.other->uid, saverGroup ? saver.account.gid : saver.other->gid};
            MakeOwned(dir / "ses2.ini", kOld, owner, fileMode);
            ::chmod(dir.c_str(), dirMode);
        };
    };
    const auto links = [](std::vector<std::pair<std::string, std::string>> chain) {
        // Each link and its parent directory are owned by the saver, so a created target would be
        // made in a directory the saver owns.
        return [=](const fs::path& dir, const Saver& saver) {
            for (const auto& [link, target] : chain) {
                fs::create_directories((dir / link).parent_path());
                fs::create_symlink(target, dir / link);
                ASSERT_EQ(::lchown((dir / link).c_str(), saver.account.uid, saver.account.gid), 0);
                ASSERT_EQ(::chown((dir / link).parent_path().c_str(), saver.account.uid, saver.account.gid), 0);
            }
        };
    };
    // `count` links one after the other, the last naming "target.ini".
    const auto chainOf = [](int count) {
        // For example, count 3 gives ses2.ini -> l1, l1 -> l2 and l2 -> target.ini, and count 1
        // gives ses2.ini -> target.ini.
        std::vector<std::pair<std::string, std::string>> chain;
        for (int i = 0; i < count; ++i)
            chain.emplace_back(i == 0 ? "ses2.ini" : "l" + std::to_string(i),
                               i + 1 == count ? "target.ini" : "l" + std::to_string(i + 1));
        return chain;
    };
    // Rights follow the mode bits against the saver's ids, so root is refused too for a 444 file.
    // The owner bits win over group bits (0464 is refused). A writable directory means
    // replacement, and a writable file in an unwritable directory means writing in place. Link
    // chains resolve each target against its own link's directory: 40 links are followed, 41 and
    // loops are refused.
    const std::vector<RightsCase> cases{
        {"own file, directory writable", own(0755, 0644), Outcome::Replaced},
        {"directory not writable", own(0555, 0644), Outcome::InPlace},
        {"directory not writable, file read-only", own(0555, 0444), Outcome::Refused},
        {"own file of mode 444", own(0755, 0444), Outcome::Refused},
        {"own file the group may write but not its owner", own(0755, 0464), Outcome::Refused},
        {"another user's file of mode 644", others(0755, 0644, false), Outcome::Refused, "", true},
        {"another user's file of mode 666", others(0755, 0666, false), Outcome::InPlace, "", true},
        {"another user's file the saver's group may write", others(0755, 0664, true), Outcome::InPlace, "", true},
        {"another user's file another group may write", others(0755, 0664, false), Outcome::Refused, "", true},
        {"another user's file of mode 666, directory not writable", others(0555, 0666, false), Outcome::InPlace,
         "", true},
        {"dangling link", links({{"ses2.ini", "target.ini"}}), Outcome::Created, "target.ini"},
        {"dangling link through links, each relative to its own directory",
         links({{"ses2.ini", "sub/a.ini"}, {"sub/a.ini", "b.ini"}}), Outcome::Created, "sub/b.ini"},
        {"dangling link to an absolute path",
         [&](const fs::path& dir, const Saver& saver) { links({{"ses2.ini", (dir / "abs.ini").string()}})(dir, saver); },
         Outcome::Created, "abs.ini"},
        {"forty links, the last dangling", links(chainOf(40)), Outcome::Created, "target.ini"},
        {"forty-one links", links(chainOf(41)), Outcome::Refused},
        {"links in a loop", links({{"ses2.ini", "loop.ini"}, {"loop.ini", "ses2.ini"}}), Outcome::Refused},
        {"dangling link into a missing directory", links({{"ses2.ini", "missing/target.ini"}}), Outcome::Refused},
        {"dangling link into a directory the saver may not write",
         [&](const fs::path& dir, const Saver& saver) {
             links({{"ses2.ini", "locked/target.ini"}})(dir, saver);
             fs::create_directory(dir / "locked");
             ::chown((dir / "locked").c_str(), saver.account.uid, saver.account.gid);
             ::chmod((dir / "locked").c_str(), 0555);
         },
         Outcome::Refused},
    };
    for (const Saver& saver : Savers()) {
        for (const RightsCase& c : cases) {
            SCOPED_TRACE(saver.name + ": " + c.name);
            // Prints a note and skips the case for a saver with no other account.
            if (c.needsOther && !saver.other) {
                std::printf("[     NOTE ] %s: %s needs root, to make a file of another user\n", saver.name.c_str(),
                            c.name);
                continue;
            }
            // A fresh scratch per case, so no file or mode carries over.
            const OpenScratch scratch;
            const fs::path dir = scratch.Fresh("case", saver.account);
            const fs::path ini = dir / "ses2.ini";
            c.arrange(dir, saver);
            // Snapshot of the path's state and the whole tree before the save, for checks of what
            // changed.
            const auto before = StateOf(ini);
            const auto tree = Tree(dir);

            const std::optional<std::string> error = SaveAs(saver, ini);

            // A refusal must give the exact message and change neither the path's state nor any
            // entry or link.
            if (c.outcome == Outcome::Refused) {
                EXPECT_EQ(error, "Unable to write to " + ini.string());
                EXPECT_EQ(StateOf(ini), before);
                EXPECT_EQ(Tree(dir), tree) << "nothing made, nothing replaced";
                // The content is compared only when the path is a regular file, since a link may
                // name nothing.
                if (before && fs::is_regular_file(fs::symlink_status(ini))) {
                    EXPECT_EQ(Slurp(ini), kOld);
                }
                continue;
            }
            ASSERT_EQ(error, std::nullopt);
            const auto after = StateOf(ini);
            ASSERT_TRUE(after.has_value());
            switch (c.outcome) {
            case Outcome::InPlace:
                // Same inode, owner and mode, with only the content new.
                EXPECT_EQ(after, before) << "not the same file, owner and mode";
                EXPECT_EQ(Slurp(ini), kNew);
                EXPECT_EQ(Tree(dir), tree);
                break;
            case Outcome::Replaced:
                // A new inode owned by the saver, with the old mode kept.
                EXPECT_NE(after->inode, before->inode);
                EXPECT_EQ(after->uid, saver.account.uid);
                EXPECT_EQ(after->mode, before->mode);
                EXPECT_EQ(Slurp(ini), kNew);
                EXPECT_EQ(Tree(dir), tree);
                break;
            case Outcome::Created: {
                // The link is untouched, and a new regular file owned by the saver appears at the
                // resolved target.
                EXPECT_EQ(after, before) << "the link stays as it was";
                const auto made = StateOf(dir / c.created);
                ASSERT_TRUE(made.has_value());
                EXPECT_TRUE(S_ISREG(made->mode));
                EXPECT_EQ(made->uid, saver.account.uid);
                // The created file holds only the written key, with no lines carried from
                // anywhere.
                EXPECT_EQ(Slurp(dir / c.created), "[1]\nk=new value\n");
                auto expected = tree;
                expected.insert(c.created);
                EXPECT_EQ(Tree(dir), expected);
                break;
            }
            case Outcome::Refused:
                break;
            }
        }
    }
}

// A small file system of its own, when this process may mount one.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, Account owner) : at_(at) {
        // A 64 KiB tmpfs owned by the saver, with mode 0755.
        const std::string options = "size=64k,mode=0755,uid=" + std::to_string(owner.uid) +
                                    ",gid=" + std::to_string(owner.gid);
        // Mounts only as root. A failed mount sends its error output to /dev/null and leaves
        // Mounted() false, so the caller falls back to a file-size limit.
        mounted_ = ::geteuid() == 0 &&
                   std::system(("mount -t tmpfs -o " + options + " quillet-test '" + at.string() + "' 2>/dev/null")
                                   .c_str()) == 0;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        // Unmounts only what this object mounted.
        if (mounted_) std::system(("umount '" + at_.string() + "'").c_str());
    }
    bool Mounted() const { return mounted_; }

    // Fills what is left of it.
    void Fill() const {
        // If open fails, the descriptor is -1, the writes fail at once and the guard closes
        // nothing.
        const FileDescriptorGuard filler{::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
        const std::string block(4096, 'f');
        // Writes 4096-byte blocks until one fails, then single bytes to use up any room left in a
        // partial block.
        while (::write(filler.fd, block.data(), block.size()) > 0) {
        }
        while (::write(filler.fd, block.data(), 1) > 0) {
        }
    }

private:
    struct FileDescriptorGuard {
        // Descriptor closed by the destructor when it is not negative.
        int fd;
        ~FileDescriptorGuard() {
            if (fd >= 0) ::close(fd);
        }
    };
    fs::path at_;
    bool mounted_ = false;
};

// A full disk refuses the save and keeps the file whole, whether it would be
// replaced or written in place. On a real full file system where this process
// may mount one; else the file-size limit stands in for it.
TEST(SessionFileRights, AFullDiskRefusesTheSaveAndKeepsTheFile) {
    // A 32768-byte value. Even cut to 2047 code points, the new file is far larger than kOld,
    // which is 17 bytes.
    const std::string big = Repeat("x", 32 * 1024);
    for (const Saver& saver : Savers()) {
        for (const mode_t dirMode : {mode_t{0755}, mode_t{0555}}) {
            SCOPED_TRACE(saver.name + (dirMode == 0755 ? ": directory writable" : ": directory not writable"));
            const OpenScratch scratch;
            const fs::path dir = scratch.Fresh("disk", saver.account);
            const SmallDisk disk(dir, saver.account);
            std::optional<FileSizeLimit> limit;
            // The setpriv saver is checked only on a mounted tmpfs.
            if (!disk.Mounted() && saver.throughSetpriv) continue;
            if (!disk.Mounted()) std::printf("[     NOTE ] no tmpfs could be mounted: a file-size limit stands in\n");

            const fs::path ini = dir / "ses2.ini";
            // The file is made before the disk is filled, so it exists whole while no room is left
            // for a new copy.
            MakeOwned(ini, kOld, saver.account, 0644);
            if (disk.Mounted()) disk.Fill();
            const auto before = StateOf(ini);
            const auto tree = Tree(dir);
            ::chmod(dir.c_str(), dirMode);
            // 17 + 100 = 117 bytes allows the old file but not the new one with its 2047-byte
            // value.
            if (!disk.Mounted()) limit.emplace(kOld.size() + 100);

            const auto error = SaveAs(saver, ini, big);
            // The limit is lifted and the directory made writable again before reading, so the
            // checks see the file as the save left it.
            limit.reset();
            ::chmod(dir.c_str(), 0755);
            EXPECT_EQ(error, "Unable to write to " + ini.string());
            EXPECT_EQ(Slurp(ini), kOld);
            EXPECT_EQ(StateOf(ini), before);
            // An unchanged tree shows that neither a temporary file nor the filler's neighbour was
            // left behind.
            EXPECT_EQ(Tree(dir), tree) << "no temporary file left";
        }
    }
}

}  // namespace
