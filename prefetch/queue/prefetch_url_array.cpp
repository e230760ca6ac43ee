#include "prefetch/queue/prefetch_url_array.h"

#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"
#include "prefetch/queue/prefetch_url_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr size_t kMinGrowth = 4;
constexpr size_t kMaxGrowth = 1024;
} // namespace

CPrefetchUrlArray& CPrefetchUrlArray::operator=(CPrefetchUrlArray&& other) noexcept {
    if (this != &other) {
        RemoveAll();
        block = other.block;
        other.block = nullptr;
    }
    return *this;
}

void CPrefetchUrlArray::Add(CPrefetchUrl* url) {
    const size_t size = static_cast<size_t>(GetSize());
    if (!block || block->size == block->capacity)
        Resize(size + std::clamp(size / 8, kMinGrowth, kMaxGrowth));
    Entries()[block->size++] = url;
}

bool CPrefetchUrlArray::AddUnique(CPrefetchUrl* url) {
    if (Contains(url))
        return false;
    Add(url);
    return true;
}

int CPrefetchUrlArray::Find(const CPrefetchUrl* url) const {
    auto it = std::find(begin(), end(), url);
    return it == end() ? -1 : static_cast<int>(it - begin());
}

bool CPrefetchUrlArray::MoveTo(const CPrefetchUrl* url, int index) {
    const int from = Find(url);
    if (from < 0)
        return false;
    if (index < from) {
        CPrefetchUrl** entries = Entries();
        std::rotate(entries + index, entries + from, entries + from + 1);
    }
    return true;
}

void CPrefetchUrlArray::RemoveAll() {
    std::free(block);
    block = nullptr;
}

void CPrefetchUrlArray::Reserve(size_t count) {
    if (count > (block ? block->capacity : 0))
        Resize(count);
}

void CPrefetchUrlArray::ShrinkToFit() {
    if (!block || block->size == block->capacity)
        return;
    if (block->size == 0) {
        RemoveAll();
        return;
    }
    // A new block of the exact size: shrinking in place may keep the whole old one. Without
    // memory for it the room simply stays.
    const size_t bytes = sizeof(Block) + block->size * sizeof(CPrefetchUrl*);
    auto* exact = static_cast<Block*>(std::malloc(bytes));
    if (!exact)
        return;
    std::memcpy(exact, block, bytes);
    exact->capacity = exact->size;
    std::free(block);
    block = exact;
}

void CPrefetchUrlArray::Resize(size_t capacity) {
    if (capacity > UINT32_MAX)
        throw std::bad_alloc();
    void* grown = std::realloc(block, sizeof(Block) + capacity * sizeof(CPrefetchUrl*));
    if (!grown)
        throw std::bad_alloc();
    const bool fresh = block == nullptr;
    block = static_cast<Block*>(grown);
    if (fresh)
        block->size = 0;
    block->capacity = static_cast<uint32_t>(capacity);
}

bool CPrefetchUrlArray::CollectEligible(CPrefetchRoot& root, CPrefetchUrlCache& batch) const {
    for (CPrefetchUrl* url : *this) {
        if (url->state == UrlState::NotLoaded)
            root.complete = 0;
        if (!url->IsEligible(root) || batch.Contains(url))
            continue;
        if (url->IsDemoted() && !root.takeDemoted) {
            root.skippedDemoted = 1;
            continue;
        }
        if (!batch.Add(url))
            return false;
    }
    return true;
}

bool CPrefetchUrlArray::CollectDeep(CPrefetchRoot& root, CPrefetchUrlCache& batch,
                                    int level) const {
    for (CPrefetchUrl* url : *this) {
        if (!url->Collect(root, batch, level))
            return false;
    }
    return true;
}
