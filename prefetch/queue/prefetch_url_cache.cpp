#include "prefetch/queue/prefetch_url_cache.h"

#include <algorithm>

bool CPrefetchUrlCache::Add(CPrefetchUrl* url) {
    if (IsFull())
        return false;
    items.push_back(url);
    return true;
}

bool CPrefetchUrlCache::AddFirst(CPrefetchUrl* url) {
    if (IsFull())
        return false;
    items.insert(items.begin(), url);
    return true;
}

int CPrefetchUrlCache::Find(const CPrefetchUrl* url) const {
    auto it = std::find(items.begin(), items.end(), url);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

CPrefetchUrl* CPrefetchUrlCache::TakeFirst() {
    if (items.empty())
        return nullptr;
    CPrefetchUrl* first = items.front();
    items.erase(items.begin());
    return first;
}
