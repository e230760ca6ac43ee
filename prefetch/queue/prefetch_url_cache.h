#pragma once

#include <cstddef>
#include <vector>

class CPrefetchUrl;

/// The candidate batch: the next URLs to load, at most 40, without duplicates, taken from
/// the front.
class CPrefetchUrlCache {
  public:
    static constexpr int kMaxSize = 40;

    /// False when the batch is full.
    bool Add(CPrefetchUrl* url);
    /// Puts a URL back at the front (a start that could not happen); false when full.
    bool AddFirst(CPrefetchUrl* url);
    int Find(const CPrefetchUrl* url) const;
    bool Contains(const CPrefetchUrl* url) const { return Find(url) >= 0; }
    /// Removes and returns the first entry; null when empty.
    CPrefetchUrl* TakeFirst();
    void RemoveAll() { items.clear(); }
    int GetSize() const { return static_cast<int>(items.size()); }
    bool IsEmpty() const { return items.empty(); }
    bool IsFull() const { return GetSize() >= kMaxSize; }
    CPrefetchUrl* operator[](int index) const { return items[static_cast<size_t>(index)]; }

  private:
    std::vector<CPrefetchUrl*> items;
};
