/*
 * Keeps history entries in a vector that owns them in order of arrival, beside a map that leads
 * from a URL to the same objects. Adding, removing and clearing must change both together, since
 * the map's plain pointers would otherwise outlive their entries.
 */
#include "bookmarks/tw_navigated.h"

#include <algorithm>
#include <new>

CTwNavigated* CTwNavigatedArray::Find(const std::string& url) const {
    auto it = map.find(url);
    return it == map.end() ? nullptr : it->second;
}

bool CTwNavigatedArray::Add(std::unique_ptr<CTwNavigated> entry) {
    try {
        CTwNavigated* raw = entry.get();
        entries.push_back(std::move(entry));
        try {
            map[raw->url] = raw;
        } catch (const std::bad_alloc&) {
            // The entry is the last element here, so popping it deletes it and restores the
            // vector.
            entries.pop_back();
            return false;
        }
        raw->number = nextNumber++;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

CTwNavigated* CTwNavigatedArray::Create(const std::string& url, const std::string& title) {
    if (Find(url) != nullptr)
        return nullptr;
    auto entry = std::make_unique<CTwNavigated>();
    entry->url = url;
    entry->title = title;
    CTwNavigated* raw = entry.get();
    return Add(std::move(entry)) ? raw : nullptr;
}

int CTwNavigatedArray::IndexOf(const CTwNavigated* entry) const {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [entry](const auto& own) { return own.get() == entry; });
    return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
}

bool CTwNavigatedArray::Remove(const CTwNavigated* entry) {
    // Compares addresses only, so a null or foreign pointer is turned away before entry->url is
    // read.
    const int index = IndexOf(entry);
    if (index < 0)
        return false;
    auto it = map.find(entry->url);
    // Add repoints the map when a URL comes again, so removing the older entry must leave the
    // newer one's mapping.
    if (it != map.end() && it->second == entry)
        map.erase(it);
    entries.erase(entries.begin() + index);
    return true;
}

bool CTwNavigatedArray::Trim() {
    if (entries.size() < kTrimAt)
        return false;
    // One entry goes per call: 500 become 499.
    return Remove(entries.front().get());
}

void CTwNavigatedArray::DeleteAll() {
    map.clear();
    entries.clear();
}
