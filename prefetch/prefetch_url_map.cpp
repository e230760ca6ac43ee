/*
 * Stores each URL object under a copy of its text; rehashing moves only the owning pointers, so
 * addresses handed out stay valid.
 */
#include "prefetch/prefetch_url_map.h"

#include "prefetch/prefetch_url.h"

// Defined here because destroying the entries needs the complete CPrefetchUrl type.
CPrefetchUrlMap::CPrefetchUrlMap() = default;
CPrefetchUrlMap::~CPrefetchUrlMap() = default;

CPrefetchUrl* CPrefetchUrlMap::Lookup(const std::string& url) const {
    auto it = entries.find(url);
    return it == entries.end() ? nullptr : it->second.get();
}

CPrefetchUrl* CPrefetchUrlMap::Add(std::unique_ptr<CPrefetchUrl> url) {
    if (!url)
        return nullptr;
    std::string key = url->url;
    auto [it, inserted] = entries.try_emplace(std::move(key), std::move(url));
    return inserted ? it->second.get() : nullptr;
}

std::unique_ptr<CPrefetchUrl> CPrefetchUrlMap::Remove(const std::string& url) {
    auto it = entries.find(url);
    if (it == entries.end())
        return nullptr;
    // Moved out first, as erase would otherwise delete the object.
    std::unique_ptr<CPrefetchUrl> taken = std::move(it->second);
    entries.erase(it);
    return taken;
}

void CPrefetchUrlMap::DeleteAll() {
    entries.clear();
}
