#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

class CPrefetchUrl;

/// Every URL of one prefetcher by its exact (case-sensitive) text. The map owns the URLs.
class CPrefetchUrlMap {
  public:
    CPrefetchUrlMap();
    ~CPrefetchUrlMap();
    CPrefetchUrlMap(const CPrefetchUrlMap&) = delete;
    CPrefetchUrlMap& operator=(const CPrefetchUrlMap&) = delete;

    /// Null when the text is not known.
    CPrefetchUrl* Lookup(const std::string& url) const;
    /// Takes the URL over under its own text; null (and the URL deleted) when that text is
    /// already taken.
    CPrefetchUrl* Add(std::unique_ptr<CPrefetchUrl> url);
    /// Takes the entry out of the map and hands it to the caller; null when absent.
    std::unique_ptr<CPrefetchUrl> Remove(const std::string& url);
    /// Deletes every URL.
    void DeleteAll();
    size_t GetCount() const { return entries.size(); }

  private:
    std::unordered_map<std::string, std::unique_ptr<CPrefetchUrl>> entries;
};
