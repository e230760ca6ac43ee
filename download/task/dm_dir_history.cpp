/*
 * Keeps a short list of directories in memory and copies it to and from numbered registry values.
 * Load() replaces the list, Add() changes only memory, and a change lasts beyond the object only
 * after Save().
 */
#include "download/task/dm_dir_history.h"

#include "app/lib_registry.h"
#include "app/options.h"

#include <strings.h>

namespace {

std::string HistoryKey() {
    return std::string(kSettingsRoot) + "Download Manager\\DirHistory";
}

std::string EntryName(size_t index) {
    return "Dir" + std::to_string(index);
}

} // namespace

void CDmDirHistory::Load() {
    entries_.clear();
    CLibRegistry key;
    int32_t count = 0;
    if (!key.OpenRead(platform::HKEY_CURRENT_USER, HistoryKey()) || !key.ReadNumber("Count", count))
        return;
    // A negative Count reads nothing, and a missing or empty entry is skipped, so the list has no
    // gaps.
    for (int32_t i = 0; i < count && entries_.size() < kMaxEntries; ++i) {
        std::string directory;
        if (key.ReadText(EntryName(static_cast<size_t>(i)), directory) && !directory.empty())
            entries_.push_back(directory);
    }
}

void CDmDirHistory::Add(std::string directory) {
    // Up to three characters stay whole, so "C:\" remains a root, while "/data/" becomes "/data"
    // and matches an earlier entry without the separator.
    if (directory.size() > 3 && (directory.back() == '/' || directory.back() == '\\'))
        directory.pop_back();
    if (directory.empty())
        return;
    std::erase_if(entries_, [&](const std::string& entry) {
        return strcasecmp(entry.c_str(), directory.c_str()) == 0;
    });
    entries_.insert(entries_.begin(), directory);
    if (entries_.size() > kMaxEntries)
        entries_.resize(kMaxEntries);
}

bool CDmDirHistory::Save() const {
    CLibRegistry key;
    if (!key.Open(platform::HKEY_CURRENT_USER, HistoryKey(), true, false))
        return false;
    const size_t count = std::min(entries_.size(), kMaxEntries);
    for (size_t i = 0; i < count; ++i) {
        if (!key.WriteText(EntryName(i), entries_[i]))
            return false;
    }
    // Count goes last and bounds what Load() reads, so older entries beyond it are ignored.
    return key.WriteNumber("Count", static_cast<int32_t>(count));
}
