#include "gallery/ItemStore.h"

#include "base/AsciiText.h"
#include "base/Utf8Text.h"
#include "gallery/SessionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>

namespace {

using cull::ItemOutcomeKind;

constexpr const char* kSection = "Items";
constexpr std::size_t kMaxValueChars = 2047;  // as the session file reads values
constexpr off_t kMaxStoreBytes = 64 << 20;    // no store comes near it; a larger file is not read

struct OutcomeName {
    ItemOutcomeKind kind;
    std::string_view name;
};
constexpr OutcomeName kOutcomeNames[] = {
    {ItemOutcomeKind::Captured, "Captured"},
    {ItemOutcomeKind::NothingFound, "NothingFound"},
    {ItemOutcomeKind::LoadFailed, "LoadFailed"},
};

std::string_view NameOf(ItemOutcomeKind kind)
{
    for (const OutcomeName& entry : kOutcomeNames)
        if (entry.kind == kind) return entry.name;
    return "Captured";
}

std::optional<ItemOutcomeKind> KindNamed(std::string_view name)
{
    for (const OutcomeName& entry : kOutcomeNames)
        if (ascii::EqualsNoCase(name, ascii::AsciiLower(entry.name))) return entry.kind;
    return std::nullopt;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (ascii::IsHtmlBlank(text.front()) || text.front() == '\v')) text.remove_prefix(1);
    while (!text.empty() && (ascii::IsHtmlBlank(text.back()) || text.back() == '\v')) text.remove_suffix(1);
    return text;
}

// A value as the session file gives it back: trimmed, one pair of enclosing quotes dropped, cut to length.
std::string ValueRead(std::string_view stored)
{
    std::string_view value = Trimmed(stored);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return utf8::Left(value, kMaxValueChars);
}

bool IsItemNumber(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), ascii::IsAsciiDigit);
}

// Sets the item's part `part` from one key of the file, unless an earlier line set it.
void TakeKey(std::map<std::string, StoredItem, std::less<>>& items, std::map<std::string, int, std::less<>>& seen,
             std::string_view key, std::string_view stored)
{
    const std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos || !IsItemNumber(key.substr(0, dot))) return;
    const std::string number(key.substr(0, dot));
    const std::string part = ascii::AsciiLower(key.substr(dot + 1));
    static constexpr std::string_view kParts[] = {"title", "picture", "captured", "outcome", "reason"};
    const auto found = std::find(std::begin(kParts), std::end(kParts), part);
    if (found == std::end(kParts)) return;
    const int bit = 1 << (found - std::begin(kParts));
    int& partsSeen = seen[number];
    if (partsSeen & bit) return;  // the first of two equal keys is the one read
    partsSeen |= bit;
    StoredItem& item = items[number];
    std::string value = ValueRead(stored);
    if (part == "title") item.title = std::move(value);
    else if (part == "picture") item.picture = std::move(value);
    else if (part == "captured") item.capturedAt = std::move(value);
    else if (part == "reason") item.reason = std::move(value);
    else if (const auto kind = KindNamed(value)) item.outcome = *kind;
}

std::optional<std::string> RegularFileText(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxStoreBytes) {
        std::string content(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t got = 0;
        while (got < content.size()) {
            const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        content.resize(got);
        text = std::move(content);
    }
    ::close(fd);
    return text;
}

}  // namespace

ItemStore ItemStore::Read(const std::string& path)
{
    const std::optional<std::string> text = RegularFileText(path);
    return text ? Parse(*text) : ItemStore();
}

ItemStore ItemStore::Parse(std::string_view text)
{
    ItemStore store;
    std::map<std::string, int, std::less<>> seen;
    bool inItems = false;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            inItems = close != std::string_view::npos && ascii::EqualsNoCase(Trimmed(line.substr(1, close - 1)), "items");
        } else if (const std::size_t equals = line.find('='); inItems && equals != std::string_view::npos) {
            TakeKey(store.items_, seen, Trimmed(line.substr(0, equals)), line.substr(equals + 1));
        }
    }
    return store;
}

const StoredItem* ItemStore::Find(std::string_view number) const
{
    const auto found = items_.find(number);
    return found == items_.end() ? nullptr : &found->second;
}

void ItemStore::Record(const cull::ItemOutcome& outcome, const std::string& capturedAt)
{
    if (outcome.kind == ItemOutcomeKind::NotReached || !IsItemNumber(outcome.number)) return;
    StoredItem item;
    item.capturedAt = capturedAt;
    item.outcome = outcome.kind;
    if (outcome.kind == ItemOutcomeKind::Captured) {
        item.title = outcome.item.title;
        item.picture = outcome.item.picture;
    } else {
        item.reason = outcome.reason;
    }
    items_[outcome.number] = std::move(item);
    if (std::find(unsaved_.begin(), unsaved_.end(), outcome.number) == unsaved_.end())
        unsaved_.push_back(outcome.number);
}

void ItemStore::Save(const std::string& path)
{
    if (unsaved_.empty()) return;
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string& number : unsaved_) {
        const StoredItem& item = items_.at(number);
        keys.emplace_back(number + ".Title", item.title);
        keys.emplace_back(number + ".Picture", item.picture);
        keys.emplace_back(number + ".Captured", item.capturedAt);
        keys.emplace_back(number + ".Outcome", std::string(NameOf(item.outcome)));
        keys.emplace_back(number + ".Reason", item.reason);
    }
    SessionFile(path).WriteStrings(kSection, keys);
    unsaved_.clear();
}

void RecordRun(ItemStore& store, const std::vector<cull::ItemOutcome>& outcomes, const std::string& capturedAt)
{
    for (const cull::ItemOutcome& outcome : outcomes) store.Record(outcome, capturedAt);
}

std::string CaptureTimeNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}
