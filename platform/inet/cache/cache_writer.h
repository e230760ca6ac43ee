#pragma once

#include "platform/inet/cache/cache_file.h"

#include <memory>
#include <string>

namespace platform {

class UrlCache;

/// Collects one response for the cache while it is being read; the entry appears only when
/// Commit() is called after the last byte. A small response is held in memory and handed
/// whole to the cache's store thread (CacheStoreQueue); a larger one goes to a temporary
/// file as it arrives, so memory stays bounded. A response that grows past the cache's
/// largest entry, or fails to write, is dropped.
class CacheWriter {
  public:
    /// Most bytes of a body held in memory before they go to a file.
    static constexpr size_t kHeldInMemory = 256 * 1024;

    CacheWriter() = default;
    ~CacheWriter();
    CacheWriter(const CacheWriter&) = delete;
    CacheWriter& operator=(const CacheWriter&) = delete;

    bool Begin(std::shared_ptr<const UrlCache> cache, const std::string& url,
               const std::string& headers);
    void Append(const char* data, size_t size);
    /// Hands the whole response over to be stored; true when it is in place or on its way.
    bool Commit();
    void Abandon();
    /// Ends a body cut short: what arrived of it is stored as the URL's partial entry
    /// (UrlCache::PartialKey), for a later request to complete; nothing when none arrived.
    bool KeepPartial();
    bool Active() const { return active_; }

  private:
    /// Moves what is held in memory to a temporary file, which takes the rest.
    bool MoveToFile();
    /// The body written so far, read back from the file.
    bool ReadBack(std::string& body);

    std::shared_ptr<const UrlCache> cache_;
    std::string url_;
    std::string headers_;
    std::string head_; // not written yet
    std::string body_; // held in memory, not written yet
    size_t headSize_ = 0;
    std::unique_ptr<CacheFile> file_;
    unsigned long long bodyBytes_ = 0;
    bool active_ = false;
};

} // namespace platform
