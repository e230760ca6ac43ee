#pragma once

#include <cstddef>
#include <vector>

class CPrefetchUrl;
class CPrefetchRoot;
class CPrefetchUrlCache;

/// An ordered list of URLs that does not own them.
class CPrefetchUrlArray {
  public:
    void Add(CPrefetchUrl* url) { items.push_back(url); }
    /// False when the URL is already present.
    bool AddUnique(CPrefetchUrl* url);
    /// The index of this very object, -1 when absent.
    int Find(const CPrefetchUrl* url) const;
    bool Contains(const CPrefetchUrl* url) const { return Find(url) >= 0; }
    int GetSize() const { return static_cast<int>(items.size()); }
    bool IsEmpty() const { return items.empty(); }
    CPrefetchUrl* operator[](int index) const { return items[static_cast<size_t>(index)]; }
    void RemoveAll() { items.clear(); }
    void Reserve(size_t count) { items.reserve(count); }

    /// Adds the eligible entries to the batch and clears the root's complete flag for every
    /// entry still to be loaded; false when the batch became full.
    bool CollectEligible(CPrefetchRoot& root, CPrefetchUrlCache& batch) const;
    /// Collects below every entry, one level less deep; false on the first full batch.
    bool CollectDeep(CPrefetchRoot& root, CPrefetchUrlCache& batch, int level) const;

    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    std::vector<CPrefetchUrl*>& Items() { return items; }

  private:
    std::vector<CPrefetchUrl*> items;
};
