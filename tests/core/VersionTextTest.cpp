/*
 * Builds small ELF files in memory, writes them to a temporary directory, and checks what
 * VersionTextOfFile returns. It should read the version from a note with a fixed owner and type,
 * and return the unknown text for anything else. BuildElf lays out the bytes through ByteWriter
 * and reports where the notes and the note section entry sit, so later tests can truncate or
 * overwrite exactly those places. Other tests cover FormatVersion's split of two 32-bit words into
 * four 16-bit parts and RunningProgramPath. VersionNoteSource fills in the assembler template,
 * builds it with the system's cc and reads the result back.
 */
#include "info/VersionText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The exact text every failed read must return.
const std::string kUnknown = "Unknown version";

// ---------------------------------------------------------------------------
// A writer of small ELF files: an ELF header, optionally a program header
// table with one PT_NOTE segment, one note area, and optionally a section
// header table (null section, the note section, the section name table).

struct Note {
    // The written name size counts this zero: "GNU" gives 4.
    std::string owner;  // written with its terminating zero
    std::uint32_t type = 0;
    std::vector<std::uint32_t> words;  // the descriptor, in the file's byte order
};

// Controls the layout BuildElf writes. The defaults give a 64-bit little-endian relocatable file
// whose notes are reachable only through the section table.
struct ElfShape {
    bool is64 = true;
    bool bigEndian = false;
    bool withSections = true;
    bool withSegment = false;
    // Used both to pad each note's name and descriptor and as the alignment recorded in the
    // section and segment entries.
    std::uint64_t noteAlignment = 4;
    std::vector<Note> notes;
};

// The bytes and where the writer put the parts that tests corrupt.
struct BuiltElf {
    std::vector<unsigned char> bytes;
    // File offset of the first note header; it is always a multiple of 8.
    std::size_t notesAt = 0;
    // File offset of the note section's entry, right after the zero-filled null entry; it stays
    // zero when withSections is false.
    std::size_t noteSectionEntryAt = 0;
};

// Appends and patches integers in the chosen byte order. Space can be reserved first and filled
// later, which the header needs because its offsets are known only after the body is written.
class ByteWriter {
public:
    explicit ByteWriter(bool bigEndian) : bigEndian_(bigEndian) {}

    void Put(std::uint64_t value, unsigned width) {
        bytes_.resize(bytes_.size() + width);
        PutAt(bytes_.size() - width, value, width);
    }
    void PutAt(std::size_t offset, std::uint64_t value, unsigned width) {
        for (unsigned i = 0; i < width; ++i) {
            // Big-endian puts the most significant byte first: Put(0x0102, 2) writes 01 02, and 02
            // 01 when little-endian.
            const unsigned shift = 8 * (bigEndian_ ? width - 1 - i : i);
            bytes_[offset + i] = static_cast<unsigned char>(value >> shift);
        }
    }
    void PutText(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    // Padding is measured from the start of the buffer, not from the start of a note.
    void PadTo(std::size_t alignment) {
        while (bytes_.size() % alignment != 0) bytes_.push_back(0);
    }
    // resize value-initialises, so reserved bytes stay zero until patched.
    void Reserve(std::size_t count) { bytes_.resize(bytes_.size() + count); }
    std::size_t Size() const { return bytes_.size(); }
    // Moves the bytes out and leaves the writer empty, so it is called once, at the end.
    std::vector<unsigned char> Take() { return std::move(bytes_); }

private:
    bool bigEndian_;
    std::vector<unsigned char> bytes_;
};

// Writes each note as name size, descriptor size and type, then the zero-terminated name and the
// descriptor, each padded to the alignment. A seven-letter owner plus its zero takes 8 bytes and
// needs no padding. A five-letter one takes 6 bytes and gets 2 zero bytes at alignment 4 or 8.
void WriteNotes(ByteWriter& out, const std::vector<Note>& notes, std::size_t alignment) {
    for (const Note& note : notes) {
        out.Put(note.owner.size() + 1, 4);
        out.Put(note.words.size() * 4, 4);
        out.Put(note.type, 4);
        out.PutText(note.owner);
        out.Put(0, 1);
        out.PadTo(alignment);
        for (std::uint32_t word : note.words) out.Put(word, 4);
        out.PadTo(alignment);
    }
}

// Layout: header, an optional single program header, padding to 8, and the notes. When sections
// are wanted, the name table, padding to 8 and three section entries follow. The header and
// program header are reserved first and written last, once the offsets of the notes and tables are
// known.
BuiltElf BuildElf(const ElfShape& shape) {
    const unsigned addr = shape.is64 ? 8 : 4;
    const std::size_t headerSize = shape.is64 ? 64 : 52;
    const std::size_t segmentEntrySize = shape.is64 ? 56 : 32;
    const std::size_t sectionEntrySize = shape.is64 ? 64 : 40;
    ByteWriter out(shape.bigEndian);
    BuiltElf built;

    out.Reserve(headerSize);
    const std::size_t segmentTableAt = out.Size();
    if (shape.withSegment) out.Reserve(segmentEntrySize);
    // Aligning the note area to 8 makes WriteNotes' padding, measured from the file start, agree
    // with alignment measured from the note area.
    out.PadTo(8);
    built.notesAt = out.Size();
    WriteNotes(out, shape.notes, shape.noteAlignment);
    const std::size_t notesSize = out.Size() - built.notesAt;

    std::size_t sectionTableAt = 0;
    if (shape.withSections) {
        const std::size_t namesAt = out.Size();
        // The explicit length is needed because building from a C string would stop at the first
        // zero. Offset 1 starts ".note.test" and offset 12 ".shstrtab", the name indices passed
        // below.
        const std::string names = std::string("\0.note.test\0.shstrtab\0", 22);
        out.PutText(names);
        out.PadTo(8);
        sectionTableAt = out.Size();
        out.Reserve(sectionEntrySize);  // the null section
        // Tests add field offsets to this position: 24 reaches sh_offset and 32 reaches sh_size in
        // the 64-bit layout.
        built.noteSectionEntryAt = out.Size();
        // name, type, flags, addr, offset, size, link, info, addralign, entsize
        const auto putSection = [&](std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                                    std::uint64_t offset, std::uint64_t size, std::uint64_t align) {
            out.Put(name, 4);
            out.Put(type, 4);
            // Address-sized fields take 8 bytes in ELF64 and 4 in ELF32, which gives the entry
            // sizes of 64 and 40.
            out.Put(flags, addr);
            out.Put(0, addr);
            out.Put(offset, addr);
            out.Put(size, addr);
            out.Put(0, 4);
            out.Put(0, 4);
            out.Put(align, addr);
            out.Put(0, addr);
        };
        putSection(1, 7 /* SHT_NOTE */, 2 /* SHF_ALLOC */, built.notesAt, notesSize, shape.noteAlignment);
        // The string table's own entry, the one e_shstrndx names as index 2 below.
        putSection(12, 3 /* SHT_STRTAB */, 0, namesAt, names.size(), 1);
    }

    // e_ident, then the header fields in file order.
    out.PutAt(0, 0x7F, 1);
    out.PutAt(1, 'E', 1);
    out.PutAt(2, 'L', 1);
    out.PutAt(3, 'F', 1);
    // Class byte: 1 for 32-bit and 2 for 64-bit. Byte 5 is the data encoding: 1 for little-endian
    // and 2 for big-endian.
    out.PutAt(4, shape.is64 ? 2 : 1, 1);
    out.PutAt(5, shape.bigEndian ? 2 : 1, 1);
    out.PutAt(6, 1, 1);  // EV_CURRENT
    // Header fields start after the 16-byte identification. In the 64-bit layout e_shoff lands at
    // 40, e_shentsize at 58 and e_shnum at 60, the offsets the corruption test overwrites.
    std::size_t at = 16;
    const auto field = [&](std::uint64_t value, unsigned width) {
        out.PutAt(at, value, width);
        at += width;
    };
    field(shape.withSegment ? 2 : 1, 2);  // ET_EXEC or ET_REL
    field(shape.is64 ? 62 : 3, 2);        // some machine
    field(1, 4);                         // e_version
    field(0, addr);                      // e_entry
    field(shape.withSegment ? segmentTableAt : 0, addr);
    field(sectionTableAt, addr);
    field(0, 4);  // e_flags
    field(headerSize, 2);
    field(shape.withSegment ? segmentEntrySize : 0, 2);
    field(shape.withSegment ? 1 : 0, 2);
    field(shape.withSections ? sectionEntrySize : 0, 2);
    // Three sections: the null one, the notes and the names.
    field(shape.withSections ? 3 : 0, 2);
    field(shape.withSections ? 2 : 0, 2);  // e_shstrndx

    // p_flags follows p_type in the 64-bit program header but comes after p_memsz in the 32-bit
    // one, hence the two conditional writes.
    if (shape.withSegment) {
        at = segmentTableAt;
        field(4, 4);  // PT_NOTE
        if (shape.is64) field(4, 4);  // p_flags: readable
        field(built.notesAt, addr);
        field(0, addr);  // p_vaddr
        field(0, addr);  // p_paddr
        field(notesSize, addr);
        // File and memory sizes are equal because the segment holds only the notes.
        field(notesSize, addr);
        if (!shape.is64) field(4, 4);  // p_flags
        field(shape.noteAlignment, addr);
    }
    built.bytes = out.Take();
    return built;
}

// The two descriptor words are what FormatVersion splits into four 16-bit parts.
Note VersionNote(std::uint32_t ms, std::uint32_t ls) { return {"Quillet", 1, {ms, ls}}; }
// A note with a different owner and type and a five-word descriptor, used so the reader has to
// skip a note before the version note.
Note BuildIdNote() { return {"GNU", 3, {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, 0x11121314}}; }

// ---------------------------------------------------------------------------

class TempDir {
public:
    // The random suffix makes a clash with another run's directory unlikely.
    TempDir() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("quillet-version-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Copying is deleted so exactly one object removes the directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }

    // Truncates, so reusing a name replaces the previous case's file.
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    fs::path path_;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---------------------------------------------------------------------------

TEST(VersionText, FormatVersionWritesTheFourWordsInOrder) {
    struct Case {
        std::uint32_t ms, ls;
        const char* text;
    };
    // The high half of each word comes first: 0x000A0002 gives 10 and 2, and 0x012C0FA0 gives 300
    // and 4000.
    const Case cases[] = {
        {0x00010001, 0x00000000, "Version1.1.0.0"},
        {0x000A0002, 0x012C0FA0, "Version10.2.300.4000"},
        {0xFFFF0000, 0xFFFF0001, "Version65535.0.65535.1"},
        {0xFFFFFFFF, 0xFFFFFFFF, "Version65535.65535.65535.65535"},
        {0, 0, "Version0.0.0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatVersion(c.ms, c.ls), c.text);
}

struct ElfCase {
    const char* name;
    ElfShape shape;
    std::string expected;
};

TEST(VersionText, ReadsTheVersionNoteOfElfFiles) {
    const Note v1100 = VersionNote(0x00010001, 0);
    const Note v10 = VersionNote(0x000A0002, 0x012C0FA0);
    const std::string text10 = "Version10.2.300.4000";
    // Designated initialisers must follow ElfShape's member order. The unknown cases show the
    // reader requires an exact owner match, note type 1 and at least two descriptor words. They
    // also show it finds notes only through a section or segment table.
    const ElfCase cases[] = {
        {"elf64 little-endian 1.1.0.0", {.notes = {v1100}}, "Version1.1.0.0"},
        {"elf64 little-endian 10.2.300.4000", {.notes = {v10}}, text10},
        {"a word of 65535", {.notes = {VersionNote(0xFFFF0000, 0xFFFF0001)}}, "Version65535.0.65535.1"},
        {"all words 65535", {.notes = {VersionNote(0xFFFFFFFF, 0xFFFFFFFF)}},
         "Version65535.65535.65535.65535"},
        {"elf32 little-endian", {.is64 = false, .notes = {v10}}, text10},
        {"elf64 big-endian", {.bigEndian = true, .notes = {v10}}, text10},
        {"elf32 big-endian", {.is64 = false, .bigEndian = true, .notes = {v10}}, text10},
        {"after another note", {.notes = {BuildIdNote(), v10}}, text10},
        {"notes padded to 8", {.noteAlignment = 8, .notes = {BuildIdNote(), v10}}, text10},
        {"segment only, sections stripped", {.withSections = false, .withSegment = true, .notes = {v10}}, text10},
        {"elf32 big-endian segment only",
         {.is64 = false, .bigEndian = true, .withSections = false, .withSegment = true, .notes = {v10}}, text10},
        {"sections and segment", {.withSegment = true, .notes = {v10}}, text10},
        {"longer descriptor keeps its first two words", {.notes = {{"Quillet", 1, {0x000A0002, 0x012C0FA0, 7}}}},
         text10},
        {"no notes at all", {}, kUnknown},
        {"another owner's note only", {.notes = {BuildIdNote()}}, kUnknown},
        {"owner differs", {.notes = {{"Quillex", 1, {0x00010001, 0}}}}, kUnknown},
        {"owner is a prefix", {.notes = {{"Quill", 1, {0x00010001, 0}}}}, kUnknown},
        {"owner is longer", {.notes = {{"Quillet2", 1, {0x00010001, 0}}}}, kUnknown},
        {"other note type", {.notes = {{"Quillet", 2, {0x00010001, 0}}}}, kUnknown},
        {"descriptor of one word", {.notes = {{"Quillet", 1, {0x00010001}}}}, kUnknown},
        {"neither sections nor segments", {.withSections = false, .notes = {v10}}, kUnknown},
    };
    TempDir dir;
    for (const ElfCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses one file name, so each write replaces the last.
        const std::string path = dir.Write("case.elf", BuildElf(c.shape).bytes);
        EXPECT_EQ(VersionTextOfFile(path), c.expected);
    }
}

// Inputs that cannot be read as ELF at all must each give the unknown text rather than throw: a
// missing path, an empty path, a directory, short or text content, or class byte 3.
TEST(VersionText, FilesThatAreNotElfShowUnknownVersion) {
    TempDir dir;
    fs::create_directories(dir.File("a-directory"));
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing file", dir.File("no-such-program")},
        {"empty path", ""},
        {"directory", dir.File("a-directory")},
        {"empty file", dir.Write("empty", {})},
        {"text file", dir.Write("text", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'})},
        {"magic only", dir.Write("magic", {0x7F, 'E', 'L', 'F'})},
        {"bad class", dir.Write("class", {0x7F, 'E', 'L', 'F', 3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VersionTextOfFile(c.path), kUnknown);
    }
}

TEST(VersionText, EveryTruncationOfAVersionedFileShowsUnknownVersion) {
    const Note v10 = VersionNote(0x000A0002, 0x012C0FA0);
    // In both layouts the version is only reachable through the file's last bytes.
    const ElfShape shapes[] = {
        {.notes = {v10}},
        {.is64 = false, .bigEndian = true, .notes = {v10}},
        {.withSections = false, .withSegment = true, .notes = {BuildIdNote(), v10}},
    };
    TempDir dir;
    for (const ElfShape& shape : shapes) {
        const std::vector<unsigned char> whole = BuildElf(shape).bytes;
        // The whole file must read correctly first, so a failure below comes from the cut alone.
        ASSERT_EQ(VersionTextOfFile(dir.Write("whole.elf", whole)), "Version10.2.300.4000");
        // Every proper prefix, from the empty file to one byte short, must give the unknown text;
        // ASSERT stops at the first length that does not.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE("length " + std::to_string(length));
            const std::vector<unsigned char> prefix(whole.begin(), whole.begin() + static_cast<long>(length));
            ASSERT_EQ(VersionTextOfFile(dir.Write("cut.elf", prefix)), kUnknown);
        }
    }
}

// Header values that point outside the file or make offsets overflow.
TEST(VersionText, MalformedHeaderValuesShowUnknownVersion) {
    struct Corruption {
        const char* name;
        std::function<std::size_t(const BuiltElf&)> offset;
        std::uint64_t value;
        unsigned width;
    };
    // at gives a fixed header offset; the other two are relative to positions BuildElf recorded.
    const auto at = [](std::size_t offset) { return [offset](const BuiltElf&) { return offset; }; };
    const auto inNoteSection = [](std::size_t field) {
        return [field](const BuiltElf& e) { return e.noteSectionEntryAt + field; };
    };
    const auto inNote = [](std::size_t field) { return [field](const BuiltElf& e) { return e.notesAt + field; }; };
    // all - 15 and all - 3 wrap around 64 bits once a small size or offset is added to them.
    const std::uint64_t all = ~std::uint64_t{0};
    const Corruption corruptions[] = {
        {"class byte", at(4), 0, 1},
        {"data byte", at(5), 3, 1},
        {"section table past the end", at(40), 0x7FFFFFFF, 8},
        {"section table offset overflows", at(40), all - 15, 8},
        {"section entry size zero", at(58), 0, 2},
        {"section entry size too small", at(58), 40, 2},
        {"section count too large", at(60), 0xFFFF, 2},
        {"note section offset past the end", inNoteSection(24), 0x7FFFFFFF, 8},
        {"note section offset overflows with size", inNoteSection(24), all - 3, 8},
        {"note section size overflows", inNoteSection(32), all, 8},
        {"note section size past the end", inNoteSection(32), 0x10000, 8},
        {"note name size huge", inNote(0), 0xFFFFFFFF, 4},
        {"note name size past the section", inNote(0), 0x100, 4},
        {"note descriptor size huge", inNote(4), 0xFFFFFFFF, 4},
        {"note descriptor size past the section", inNote(4), 0x10, 4},
    };
    TempDir dir;
    for (const Corruption& c : corruptions) {
        SCOPED_TRACE(c.name);
        // Each corruption starts from a freshly built default file, so damage never accumulates
        // across cases.
        BuiltElf elf = BuildElf({.notes = {VersionNote(0x00010001, 0)}});
        // Confirms the undamaged file reads correctly, so the unknown text below is due to the
        // corruption.
        ASSERT_EQ(VersionTextOfFile(dir.Write("good.elf", elf.bytes)), "Version1.1.0.0");
        const std::size_t offset = c.offset(elf);
        // Writes least significant byte first, matching the little-endian default the file was
        // built with.
        for (unsigned i = 0; i < c.width; ++i) elf.bytes[offset + i] = static_cast<unsigned char>(c.value >> (8 * i));
        EXPECT_EQ(VersionTextOfFile(dir.Write("bad.elf", elf.bytes)), kUnknown);
    }
}

// Any single damaged byte gives a version text or the unknown text, never a
// crash or a read outside the file (the sanitizer build checks the latter).
TEST(VersionText, AnyDamagedByteGivesAVersionOrUnknown) {
    // One to five digits per part covers every 16-bit value.
    const std::regex versionText("Version\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}|Unknown version");
    const std::vector<unsigned char> whole =
        BuildElf({.withSegment = true, .notes = {BuildIdNote(), VersionNote(0x000A0002, 0x012C0FA0)}}).bytes;
    TempDir dir;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Each byte gets three values, zero, 0x7F and all ones, so the loop writes three files per
        // byte of the image.
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::vector<unsigned char> damaged = whole;
            damaged[i] = value;
            const std::string text = VersionTextOfFile(dir.Write("damaged.elf", damaged));
            ASSERT_TRUE(std::regex_match(text, versionText)) << "byte " << i << ": " << text;
        }
    }
}

TEST(VersionText, RunningProgramPathNamesThisTestProgram) {
    const std::string path = RunningProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(fs::path(path).is_absolute());
    // Relies on the test binary being built under the name core_tests.
    EXPECT_EQ(fs::path(path).filename(), "core_tests");
    EXPECT_TRUE(fs::is_regular_file(path));
    // A full-size program with the toolchain's own notes but no version note.
    EXPECT_EQ(VersionTextOfFile(path), kUnknown);
}

// ---------------------------------------------------------------------------
// The note the program's assembler source writes is the one the reader reads.

class VersionNoteSource : public ::testing::Test {
protected:
    // Skips when the shell cannot find cc. The template is read relative to the QUILLET_FIXTURES
    // directory set by the build. The placeholder check confirms the text read is the unconfigured
    // template.
    void SetUp() override {
        if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler driver `cc`";
        template_ = ReadText(std::string(QUILLET_FIXTURES) + "/../../resources/version_note.S.in");
        ASSERT_NE(template_.find("@PROJECT_VERSION_MAJOR@"), std::string::npos);
    }

    // Fills in the values the build configures the source with.
    std::string Configure(const std::string& major, const std::string& minor, const std::string& patch,
                          const std::string& tweak) const {
        std::string text = template_;
        // The pairs hold references to the arguments, which outlive the loop below.
        const std::pair<const char*, const std::string&> values[] = {
            {"@PROJECT_VERSION_MAJOR@", major},
            {"@PROJECT_VERSION_MINOR@", minor},
            {"@PROJECT_VERSION_PATCH@", patch},
            {"@PROJECT_VERSION_TWEAK@", tweak},
        };
        // Each search restarts from the beginning of the text, so every occurrence of each
        // placeholder is replaced.
        for (const auto& [name, value] : values)
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
                text.replace(at, std::string(name).size(), value);
        return text;
    }

    std::string WriteSource(const std::string& text) const {
        const std::string path = dir_.File("version_note.S");
        std::ofstream(path, std::ios::trunc) << text;
        return path;
    }

    // Runs the compiler driver; its messages go to a log shown on failure.
    bool Compile(const std::string& arguments) const {
        const std::string log = dir_.File("cc.log");
        // Runs cc inside the temporary directory so relative names in the arguments resolve there;
        // the single quotes keep a path with spaces together.
        const int status = std::system(("cd '" + dir_.File("") + "' && cc " + arguments + " >cc.log 2>&1").c_str());
        // The log is kept in a mutable member so this const method can hand it to the failure
        // message.
        if (status != 0) compilerLog_ = ReadText(log);
        return status == 0;
    }

    TempDir dir_;
    std::string template_;
    mutable std::string compilerLog_;
};

TEST_F(VersionNoteSource, AssembledObjectCarriesTheConfiguredVersion) {
    const struct {
        const char* major;
        const char* minor;
        const char* patch;
        const char* tweak;
        const char* expected;
    } cases[] = {
        {"1", "1", "0", "0", "Version1.1.0.0"},
        {"10", "2", "300", "4000", "Version10.2.300.4000"},
        {"65535", "0", "65535", "1", "Version65535.0.65535.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        WriteSource(Configure(c.major, c.minor, c.patch, c.tweak));
        ASSERT_TRUE(Compile("-c version_note.S -o version_note.o")) << compilerLog_;
        EXPECT_EQ(VersionTextOfFile(dir_.File("version_note.o")), c.expected);
    }
}

TEST_F(VersionNoteSource, NoteSurvivesLinkingIntoAProgram) {
    WriteSource(Configure("10", "2", "300", "4000"));
    std::ofstream(dir_.File("main.c")) << "int main(void) { return 0; }\n";
    // The option sets are: the default, position-independent and fixed-address programs, section
    // garbage collection, and -s, which strips symbols. The note must survive each.
    const char* linkOptions[] = {"", "-pie -fPIE", "-no-pie", "-Wl,--gc-sections", "-s"};
    for (const char* options : linkOptions) {
        SCOPED_TRACE(options);
        // Removes the previous output so a failed link cannot leave an older program to be read.
        fs::remove(dir_.File("program"));
        ASSERT_TRUE(Compile(std::string(options) + " -o program main.c version_note.S")) << compilerLog_;
        EXPECT_EQ(VersionTextOfFile(dir_.File("program")), "Version10.2.300.4000");
    }
}

// 65536 is one past the largest 16-bit value, so assembling the configured template must fail,
// while 65535 must still assemble.
TEST_F(VersionNoteSource, PartThatDoesNotFitSixteenBitsFailsTheBuild) {
    WriteSource(Configure("1", "65536", "0", "0"));
    EXPECT_FALSE(Compile("-c version_note.S -o version_note.o"));
    WriteSource(Configure("1", "65535", "0", "0"));
    EXPECT_TRUE(Compile("-c version_note.S -o version_note.o")) << compilerLog_;
}

}  // namespace
