#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CPrefetchUrl;

/// Every URL of one prefetcher by its exact (case-sensitive) text. The map owns the URLs.
///
/// An open-addressing table of the URLs themselves, keyed by the URL's own text: an entry
/// costs a pointer and its hash, and no node or copy of the text of its own (the prefetcher
/// holds up to ten thousand URLs).
class CPrefetchUrlMap {
  public:
    CPrefetchUrlMap();
    ~CPrefetchUrlMap();
    CPrefetchUrlMap(const CPrefetchUrlMap&) = delete;
    CPrefetchUrlMap& operator=(const CPrefetchUrlMap&) = delete;

    /// Null when the text is not known.
    CPrefetchUrl* Lookup(std::string_view url) const;
    /// Takes the URL over under its own text; null (and the URL deleted) when that text is
    /// already taken.
    CPrefetchUrl* Add(std::unique_ptr<CPrefetchUrl> url);
    /// Takes the entry out of the map and hands it to the caller; null when absent.
    std::unique_ptr<CPrefetchUrl> Remove(std::string_view url);
    /// Deletes every URL.
    void DeleteAll();
    size_t GetCount() const { return count; }

  private:
    /// The slot that holds the URL of this text, or the empty slot where it would go. The
    /// table always has an empty slot.
    size_t FindSlot(std::string_view url, uint32_t hash) const;
    void Rehash(size_t capacity);

    // Not named "slots": Qt code that includes this header defines that word away.
    std::vector<std::unique_ptr<CPrefetchUrl>> entries; ///< a power of two, at most 3/4 used
    std::vector<uint32_t> hashes; ///< of the URL in the same slot: probes rarely touch a URL
    size_t count = 0;
};
