#pragma once

#include <cstddef>
#include <cstdint>

class CPrefetchUrl;
class CPrefetchRoot;
class CPrefetchUrlCache;

/// An ordered list of URLs that does not own them. Every URL holds two of these, so the list
/// is one pointer: to a block with the count, the room and the entries, or null while it is
/// empty. It grows by an eighth of its size (at least 4 and at most 1024 entries).
class CPrefetchUrlArray {
  public:
    CPrefetchUrlArray() = default;
    ~CPrefetchUrlArray() { RemoveAll(); }
    CPrefetchUrlArray(const CPrefetchUrlArray&) = delete;
    CPrefetchUrlArray& operator=(const CPrefetchUrlArray&) = delete;
    CPrefetchUrlArray(CPrefetchUrlArray&& other) noexcept : block(other.block) {
        other.block = nullptr;
    }
    CPrefetchUrlArray& operator=(CPrefetchUrlArray&& other) noexcept;

    void Add(CPrefetchUrl* url);
    /// False when the URL is already present.
    bool AddUnique(CPrefetchUrl* url);
    /// The index of this very object, -1 when absent.
    int Find(const CPrefetchUrl* url) const;
    bool Contains(const CPrefetchUrl* url) const { return Find(url) >= 0; }
    /// Moves the entry to `index` (at most its own), the entries between it and there one
    /// place on; false when the URL is absent.
    bool MoveTo(const CPrefetchUrl* url, int index);
    int GetSize() const { return block ? static_cast<int>(block->size) : 0; }
    bool IsEmpty() const { return GetSize() == 0; }
    CPrefetchUrl* operator[](int index) const { return begin()[index]; }
    /// Empties the list and gives its memory back.
    void RemoveAll();
    /// Makes room for `count` entries in all.
    void Reserve(size_t count);
    /// Gives back the room beyond the entries (once a page's links are all recorded).
    void ShrinkToFit();
    /// Removes the entries for which `remove(entry)` is true, asking once for each entry in
    /// order; the others keep their order.
    template <typename Predicate> void RemoveIf(Predicate remove);

    /// Adds the eligible entries to the batch and clears the root's complete flag for every
    /// entry still to be loaded; false when the batch became full.
    bool CollectEligible(CPrefetchRoot& root, CPrefetchUrlCache& batch) const;
    /// Collects below every entry, one level less deep; false on the first full batch.
    bool CollectDeep(CPrefetchRoot& root, CPrefetchUrlCache& batch, int level) const;

    CPrefetchUrl* const* begin() const { return block ? Entries() : nullptr; }
    CPrefetchUrl* const* end() const { return block ? Entries() + block->size : nullptr; }

  private:
    struct Block {
        uint32_t size;
        uint32_t capacity;
    };

    CPrefetchUrl** Entries() const { return reinterpret_cast<CPrefetchUrl**>(block + 1); }
    /// Moves the entries to a block with room for `capacity`; throws std::bad_alloc.
    void Resize(size_t capacity);

    Block* block = nullptr;
};

template <typename Predicate> void CPrefetchUrlArray::RemoveIf(Predicate remove) {
    if (!block)
        return;
    CPrefetchUrl** entries = Entries();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < block->size; ++i) {
        if (!remove(entries[i]))
            entries[kept++] = entries[i];
    }
    block->size = kept;
}
