/*
 * Keeps each item number's last capture result in memory and moves it to and from the "Items"
 * section of a session file. Read and Parse both turn that section's key/value pairs into items
 * through FromKeys and TakeKey. Record replaces an item and queues its number in unsaved_, and
 * Save writes only the queued numbers, then empties the queue. Every number in unsaved_ also has
 * an entry in items_, and Save depends on that.
 */
#include "gallery/ItemStore.h"

#include "base/AsciiText.h"
#include "gallery/SessionFile.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>

namespace {

using cull::ItemOutcomeKind;

constexpr const char* kSection = "Items";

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

// Sets the item's part `part` from one key of the file, unless an earlier line set it.
void TakeKey(std::map<std::string, StoredItem, std::less<>>& items, std::map<std::string, int, std::less<>>& seen,
             std::string_view key, std::string value)
{
    const std::size_t dot = key.rfind('.');
    // The key splits at its last dot, so "12.Title" gives number "12" and part "title"; a key with
    // no dot, or with non-digits before it, is ignored. Numbers stay strings, so "012" and "12"
    // are separate items.
    if (dot == std::string_view::npos || !ascii::IsAsciiDigits(key.substr(0, dot))) return;
    const std::string number(key.substr(0, dot));
    const std::string part = ascii::AsciiLower(key.substr(dot + 1));
    static constexpr std::string_view kParts[] = {"title", "picture", "captured", "outcome", "reason"};
    const auto found = std::find(std::begin(kParts), std::end(kParts), part);
    if (found == std::end(kParts)) return;
    // Each part's bit comes from its place in kParts: title 1, picture 2, captured 4, outcome 8,
    // reason 16. seen[number] gathers the bits of the parts already set.
    const int bit = 1 << (found - std::begin(kParts));
    int& partsSeen = seen[number];
    if (partsSeen & bit) return;  // the first of two equal keys is the one read
    partsSeen |= bit;
    // An item is created by its first accepted key, so parts with no key keep their defaults. An
    // ".Outcome" with an unknown name still sets its bit, which leaves the outcome Captured and
    // makes a later ".Outcome" for that number ignored.
    StoredItem& item = items[number];
    if (part == "title") item.title = std::move(value);
    else if (part == "picture") item.picture = std::move(value);
    else if (part == "captured") item.capturedAt = std::move(value);
    else if (part == "reason") item.reason = std::move(value);
    else if (const auto kind = KindNamed(value)) item.outcome = *kind;
}

}  // namespace

ItemStore ItemStore::Read(const std::string& path)
{
    return FromKeys(SessionFile(path).ReadSection(kSection));
}

ItemStore ItemStore::Parse(std::string_view text)
{
    return FromKeys(SectionKeys(text, kSection));
}

ItemStore ItemStore::FromKeys(KeyValues keys)
{
    ItemStore store;
    std::map<std::string, int, std::less<>> seen;
    for (auto& [key, value] : keys) TakeKey(store.items_, seen, key, std::move(value));
    return store;
}

const StoredItem* ItemStore::Find(std::string_view number) const
{
    const auto found = items_.find(number);
    return found == items_.end() ? nullptr : &found->second;
}

void ItemStore::Record(const cull::ItemOutcome& outcome, const std::string& capturedAt)
{
    // Numbers with non-digits are dropped here as well, which matches what TakeKey accepts when
    // the file is read back.
    if (outcome.kind == ItemOutcomeKind::NotReached || !ascii::IsAsciiDigits(outcome.number)) return;
    StoredItem item;
    item.capturedAt = capturedAt;
    item.outcome = outcome.kind;
    if (outcome.kind == ItemOutcomeKind::Captured) {
        item.title = outcome.item.title;
        item.picture = outcome.item.picture;
    } else {
        item.reason = outcome.reason;
    }
    // The item is replaced, not merged: a captured item ends with an empty reason, and any other
    // outcome ends with an empty title and picture.
    items_[outcome.number] = std::move(item);
    if (std::find(unsaved_.begin(), unsaved_.end(), outcome.number) == unsaved_.end())
        unsaved_.push_back(outcome.number);
}

void ItemStore::Save(const std::string& path)
{
    if (unsaved_.empty()) return;
    KeyValues keys;
    for (const std::string& number : unsaved_) {
        // at() finds every queued number, because Record puts a number into items_ before queuing
        // it.
        const StoredItem& item = items_.at(number);
        keys.emplace_back(number + ".Title", item.title);
        keys.emplace_back(number + ".Picture", item.picture);
        keys.emplace_back(number + ".Captured", item.capturedAt);
        keys.emplace_back(number + ".Outcome", std::string(NameOf(item.outcome)));
        keys.emplace_back(number + ".Reason", item.reason);
    }
    SessionFile(path).WriteStrings(kSection, keys);
    // The queue is cleared only after the write returns, so when WriteStrings throws, the numbers
    // stay queued and the next Save writes them again.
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
