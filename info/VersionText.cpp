#include "info/VersionText.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Field positions of the ELF headers this reader needs, per file class. The
// ELF definitions are written out here rather than taken from <elf.h> so that
// the reader builds on every platform the program does.
struct ElfLayout {
    std::uint64_t headerSize;
    std::uint64_t phoffAt, shoffAt;  // both `addressWidth` wide
    std::uint64_t phentsizeAt, phnumAt, shentsizeAt, shnumAt;  // 16-bit fields
    unsigned addressWidth;
    std::uint64_t sectionEntrySize;  // smallest valid e_shentsize
    std::uint64_t shTypeAt, shOffsetAt, shSizeAt, shAlignAt;
    std::uint64_t segmentEntrySize;  // smallest valid e_phentsize
    std::uint64_t phTypeAt, phOffsetAt, phFileSizeAt, phAlignAt;
};

constexpr ElfLayout kElf32Layout{
    .headerSize = 52, .phoffAt = 28, .shoffAt = 32,
    .phentsizeAt = 42, .phnumAt = 44, .shentsizeAt = 46, .shnumAt = 48,
    .addressWidth = 4,
    .sectionEntrySize = 40, .shTypeAt = 4, .shOffsetAt = 16, .shSizeAt = 20, .shAlignAt = 32,
    .segmentEntrySize = 32, .phTypeAt = 0, .phOffsetAt = 4, .phFileSizeAt = 16, .phAlignAt = 28,
};

constexpr ElfLayout kElf64Layout{
    .headerSize = 64, .phoffAt = 32, .shoffAt = 40,
    .phentsizeAt = 54, .phnumAt = 56, .shentsizeAt = 58, .shnumAt = 60,
    .addressWidth = 8,
    .sectionEntrySize = 64, .shTypeAt = 4, .shOffsetAt = 24, .shSizeAt = 32, .shAlignAt = 48,
    .segmentEntrySize = 56, .phTypeAt = 0, .phOffsetAt = 8, .phFileSizeAt = 32, .phAlignAt = 48,
};

constexpr std::array<unsigned char, 4> kElfMagic{0x7F, 'E', 'L', 'F'};
constexpr std::uint64_t kClassAt = 4, kDataAt = 5;
constexpr unsigned char kClass32 = 1, kClass64 = 2;
constexpr unsigned char kLittleEndian = 1, kBigEndian = 2;
constexpr std::uint32_t kSectionTypeNote = 7;  // SHT_NOTE
constexpr std::uint32_t kSegmentTypeNote = 4;  // PT_NOTE
constexpr std::uint64_t kNoteHeaderSize = 12;  // namesz, descsz, type

struct FileVersion {
    std::uint32_t ms = 0;
    std::uint32_t ls = 0;
};

// A stretch of the file holding a sequence of notes; its bounds are checked
// against the file size when it is collected.
struct NoteRegion {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t alignment = 0;
};

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Reads fields out of an ELF file on disk. Every read is checked against the
// file size first, so no header value, however wrong, leads outside the file.
class ElfFile {
public:
    static std::optional<ElfFile> Open(const std::string& path) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error) return std::nullopt;
        ElfFile file(path, size);
        if (!file.stream_.is_open() || !file.ReadIdentification()) return std::nullopt;
        return file;
    }

    std::optional<FileVersion> FindVersionNote() {
        for (const NoteRegion& region : NoteSections())
            if (auto version = FindVersionNoteIn(region)) return version;
        // Section headers may have been stripped; the note segments remain.
        for (const NoteRegion& region : NoteSegments())
            if (auto version = FindVersionNoteIn(region)) return version;
        return std::nullopt;
    }

private:
    ElfFile(const std::string& path, std::uint64_t size)
        : stream_(path, std::ios::binary), size_(size) {}

    bool Contains(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    bool ReadBytes(std::uint64_t offset, void* out, std::uint64_t length) {
        if (!Contains(offset, length)) return false;
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(offset));
        stream_.read(static_cast<char*>(out), static_cast<std::streamsize>(length));
        return stream_.gcount() == static_cast<std::streamsize>(length);
    }

    // An unsigned field of `width` bytes (at most 8) in the file's byte order.
    std::optional<std::uint64_t> ReadUnsigned(std::uint64_t offset, unsigned width) {
        std::array<unsigned char, 8> bytes{};
        if (width > bytes.size() || !ReadBytes(offset, bytes.data(), width)) return std::nullopt;
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const unsigned char byte = bigEndian_ ? bytes[i] : bytes[width - 1 - i];
            value = value << 8 | byte;
        }
        return value;
    }

    std::optional<std::uint32_t> ReadWord(std::uint64_t offset) {
        const auto value = ReadUnsigned(offset, 4);
        if (!value) return std::nullopt;
        return static_cast<std::uint32_t>(*value);
    }

    bool ReadIdentification() {
        std::array<unsigned char, 6> ident{};
        if (!ReadBytes(0, ident.data(), ident.size())) return false;
        if (!std::equal(kElfMagic.begin(), kElfMagic.end(), ident.begin())) return false;
        if (ident[kClassAt] == kClass32) layout_ = &kElf32Layout;
        else if (ident[kClassAt] == kClass64) layout_ = &kElf64Layout;
        else return false;
        if (ident[kDataAt] != kLittleEndian && ident[kDataAt] != kBigEndian) return false;
        bigEndian_ = ident[kDataAt] == kBigEndian;
        return Contains(0, layout_->headerSize);
    }

    // `count` when a table of that many `entrySize`-byte entries starting at
    // `offset` lies wholly inside the file; 0 otherwise.
    std::uint64_t CountThatFits(std::uint64_t offset, std::uint64_t entrySize, std::uint64_t count) const {
        if (offset == 0 || entrySize == 0 || !Contains(offset, 0)) return 0;
        return count <= (size_ - offset) / entrySize ? count : 0;
    }

    void AddRegionIfInside(std::vector<NoteRegion>& regions, std::optional<std::uint64_t> offset,
                           std::optional<std::uint64_t> size, std::optional<std::uint64_t> alignment) const {
        if (offset && size && alignment && Contains(*offset, *size))
            regions.push_back({*offset, *size, *alignment});
    }

    std::vector<NoteRegion> NoteSections() {
        const ElfLayout& l = *layout_;
        const auto tableAt = ReadUnsigned(l.shoffAt, l.addressWidth);
        const auto entrySize = ReadUnsigned(l.shentsizeAt, 2);
        auto count = ReadUnsigned(l.shnumAt, 2);
        if (!tableAt || !entrySize || !count || *entrySize < l.sectionEntrySize) return {};
        // With very many sections the count moves into the first entry's size field.
        if (*count == 0 && CountThatFits(*tableAt, *entrySize, 1) == 1)
            count = ReadUnsigned(*tableAt + l.shSizeAt, l.addressWidth);
        if (!count) return {};

        std::vector<NoteRegion> regions;
        const std::uint64_t entries = CountThatFits(*tableAt, *entrySize, *count);
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint64_t entry = *tableAt + i * *entrySize;
            if (ReadWord(entry + l.shTypeAt) != kSectionTypeNote) continue;
            AddRegionIfInside(regions, ReadUnsigned(entry + l.shOffsetAt, l.addressWidth),
                              ReadUnsigned(entry + l.shSizeAt, l.addressWidth),
                              ReadUnsigned(entry + l.shAlignAt, l.addressWidth));
        }
        return regions;
    }

    std::vector<NoteRegion> NoteSegments() {
        const ElfLayout& l = *layout_;
        const auto tableAt = ReadUnsigned(l.phoffAt, l.addressWidth);
        const auto entrySize = ReadUnsigned(l.phentsizeAt, 2);
        const auto count = ReadUnsigned(l.phnumAt, 2);
        if (!tableAt || !entrySize || !count || *entrySize < l.segmentEntrySize) return {};

        std::vector<NoteRegion> regions;
        const std::uint64_t entries = CountThatFits(*tableAt, *entrySize, *count);
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint64_t entry = *tableAt + i * *entrySize;
            if (ReadWord(entry + l.phTypeAt) != kSegmentTypeNote) continue;
            AddRegionIfInside(regions, ReadUnsigned(entry + l.phOffsetAt, l.addressWidth),
                              ReadUnsigned(entry + l.phFileSizeAt, l.addressWidth),
                              ReadUnsigned(entry + l.phAlignAt, l.addressWidth));
        }
        return regions;
    }

    bool IsVersionOwner(std::uint64_t nameAt, std::uint32_t nameSize) {
        constexpr std::string_view owner(kVersionNoteOwner, sizeof kVersionNoteOwner);  // with its zero
        if (nameSize != owner.size()) return false;
        std::array<char, owner.size()> name{};
        return ReadBytes(nameAt, name.data(), name.size()) &&
               std::string_view(name.data(), name.size()) == owner;
    }

    // Walks the notes of one region. Notes are padded to 4 bytes, or to 8 in
    // regions aligned to 8 (as GNU property notes are). Positions are relative
    // to the region, whose start the linker places on that boundary.
    std::optional<FileVersion> FindVersionNoteIn(const NoteRegion& region) {
        const std::uint64_t padding = region.alignment == 8 ? 8 : 4;
        std::uint64_t position = 0;
        while (position <= region.size && region.size - position >= kNoteHeaderSize) {
            const std::uint64_t at = region.offset + position;
            const auto nameSize = ReadWord(at);
            const auto descSize = ReadWord(at + 4);
            const auto type = ReadWord(at + 8);
            if (!nameSize || !descSize || !type) return std::nullopt;
            // Name and descriptor each start on the padding boundary, counted from the note.
            const std::uint64_t descAt = AlignUp(position + kNoteHeaderSize + *nameSize, padding);
            // A note running past its region makes the rest of the region untrustworthy.
            if (descAt > region.size || *descSize > region.size - descAt) return std::nullopt;
            if (*type == kVersionNoteType && *descSize >= 8 &&
                IsVersionOwner(at + kNoteHeaderSize, *nameSize)) {
                const auto ms = ReadWord(region.offset + descAt);
                const auto ls = ReadWord(region.offset + descAt + 4);
                if (ms && ls) return FileVersion{*ms, *ls};
                return std::nullopt;
            }
            position = AlignUp(descAt + *descSize, padding);
        }
        return std::nullopt;
    }

    std::ifstream stream_;
    std::uint64_t size_ = 0;
    const ElfLayout* layout_ = nullptr;
    bool bigEndian_ = false;
};

}  // namespace

std::string FormatVersion(std::uint32_t ms, std::uint32_t ls) {
    return "Version" + std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
           std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
}

std::string VersionTextOfFile(const std::string& path) {
    auto file = ElfFile::Open(path);
    if (!file) return kUnknownVersionText;
    const auto version = file->FindVersionNote();
    if (!version) return kUnknownVersionText;
    return FormatVersion(version->ms, version->ls);
}

std::string RunningProgramPath() {
    // Linux names the running program file through this link; elsewhere the
    // lookup fails and the caller shows the unknown version.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : target.string();
}
