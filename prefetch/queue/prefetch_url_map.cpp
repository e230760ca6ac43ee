#include "prefetch/queue/prefetch_url_map.h"

#include "prefetch/queue/prefetch_url.h"

#include <functional>
#include <utility>

namespace {
constexpr size_t kFirstCapacity = 16;

uint32_t HashOf(std::string_view url) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(url));
}
} // namespace

CPrefetchUrlMap::CPrefetchUrlMap() = default;
CPrefetchUrlMap::~CPrefetchUrlMap() = default;

size_t CPrefetchUrlMap::FindSlot(std::string_view url, uint32_t hash) const {
    const size_t mask = entries.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const CPrefetchUrl* entry = entries[slot].get();
        if (!entry || (hashes[slot] == hash && entry->url == url))
            return slot;
    }
}

CPrefetchUrl* CPrefetchUrlMap::Lookup(std::string_view url) const {
    if (count == 0)
        return nullptr;
    return entries[FindSlot(url, HashOf(url))].get();
}

CPrefetchUrl* CPrefetchUrlMap::Add(std::unique_ptr<CPrefetchUrl> url) {
    if (!url)
        return nullptr;
    if ((count + 1) * 4 > entries.size() * 3)
        Rehash(entries.empty() ? kFirstCapacity : entries.size() * 2);
    const uint32_t hash = HashOf(url->url);
    const size_t slot = FindSlot(url->url, hash);
    if (entries[slot])
        return nullptr;
    entries[slot] = std::move(url);
    hashes[slot] = hash;
    ++count;
    return entries[slot].get();
}

std::unique_ptr<CPrefetchUrl> CPrefetchUrlMap::Remove(std::string_view url) {
    if (count == 0)
        return nullptr;
    size_t hole = FindSlot(url, HashOf(url));
    std::unique_ptr<CPrefetchUrl> taken = std::move(entries[hole]);
    if (!taken)
        return nullptr;
    --count;
    // Entries after the hole move back into it when the hole lies on their way from their
    // home slot, so that every entry stays reachable without marks for removed ones.
    const size_t mask = entries.size() - 1;
    for (size_t slot = (hole + 1) & mask; entries[slot]; slot = (slot + 1) & mask) {
        const size_t fromHome = (slot - (hashes[slot] & mask)) & mask;
        const size_t fromHole = (slot - hole) & mask;
        if (fromHome >= fromHole) {
            entries[hole] = std::move(entries[slot]);
            hashes[hole] = hashes[slot];
            hole = slot;
        }
    }
    return taken;
}

void CPrefetchUrlMap::DeleteAll() {
    entries.clear();
    entries.shrink_to_fit();
    hashes.clear();
    hashes.shrink_to_fit();
    count = 0;
}

void CPrefetchUrlMap::Rehash(size_t capacity) {
    std::vector<std::unique_ptr<CPrefetchUrl>> oldSlots(capacity);
    std::vector<uint32_t> oldHashes(capacity);
    oldSlots.swap(entries);
    oldHashes.swap(hashes);
    const size_t mask = capacity - 1;
    for (size_t i = 0; i < oldSlots.size(); ++i) {
        if (!oldSlots[i])
            continue;
        size_t slot = oldHashes[i] & mask;
        while (entries[slot])
            slot = (slot + 1) & mask;
        entries[slot] = std::move(oldSlots[i]);
        hashes[slot] = oldHashes[i];
    }
}
