#pragma once
// The item store: what the captures found for each item number, kept in
// `items.ini` in the working directory so that a rebuild or a restart builds
// the marketplace gallery from it without fetching anything again.
//
// One section "Items", five keys per item: "<number>.Title", ".Picture",
// ".Captured" (when, UTC), ".Outcome" ("Captured", "NothingFound",
// "LoadFailed") and ".Reason" (why nothing was captured). The file is read in
// one pass by the session file's rules; a run's items are written in one
// all-or-nothing replace of the file, which keeps every other line as it was.
#include "capture/ItemRun.h"
#include "gallery/SessionFile.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct StoredItem {
    std::string title;       // as captured
    std::string picture;     // as captured
    std::string capturedAt;  // "2026-12-13T06:40:00Z"
    cull::ItemOutcomeKind outcome = cull::ItemOutcomeKind::Captured;
    std::string reason;      // when nothing was captured
};

class ItemStore {
public:
    ItemStore() = default;

    // The store in `path`; an empty store when the file is missing, is no
    // regular file or cannot be read. Lines it does not understand are skipped.
    static ItemStore Read(const std::string& path);
    // The store held in the text of an items file.
    static ItemStore Parse(std::string_view text);

    // The item stored under `number`, or null.
    const StoredItem* Find(std::string_view number) const;
    std::size_t Size() const { return items_.size(); }

    // Takes what a capture came to. An item the run never reached keeps what
    // was stored for it before; any other outcome replaces it.
    void Record(const cull::ItemOutcome& outcome, const std::string& capturedAt);

    // Writes the items recorded since the last save into `path`, all or none.
    // Throws QuilletError("Unable to write to <path>") when the write is refused.
    void Save(const std::string& path);

private:
    static ItemStore FromKeys(KeyValues keys);

    std::map<std::string, StoredItem, std::less<>> items_;
    std::vector<std::string> unsaved_;  // numbers recorded since the last save
};

// Records every outcome of one capture run, all stamped `capturedAt`.
void RecordRun(ItemStore& store, const std::vector<cull::ItemOutcome>& outcomes, const std::string& capturedAt);

// The current time as the store writes it: "YYYY-MM-DDTHH:MM:SSZ".
std::string CaptureTimeNow();
