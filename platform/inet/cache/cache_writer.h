#pragma once

#include "platform/inet/cache/cache_file.h"

#include <memory>
#include <string>

namespace platform {

class UrlCache;

/// Writes one response into the cache while it is being read: the head first, then the
/// body as it arrives; the entry appears only when Commit() is called after the last byte.
/// A response that grows past the cache's largest entry, or fails to write, is dropped.
class CacheWriter {
  public:
    CacheWriter() = default;
    ~CacheWriter();
    CacheWriter(const CacheWriter&) = delete;
    CacheWriter& operator=(const CacheWriter&) = delete;

    bool Begin(std::shared_ptr<const UrlCache> cache, const std::string& url,
               const std::string& headers);
    void Append(const char* data, size_t size);
    bool Commit();
    void Abandon();
    /// Ends a body cut short: what arrived of it is stored as the URL's partial entry
    /// (UrlCache::PartialKey), for a later request to complete; nothing when none arrived.
    bool KeepPartial();
    bool Active() const { return file_.IsOpen(); }

  private:
    std::shared_ptr<const UrlCache> cache_;
    std::string url_;
    std::string headers_;
    std::string head_; // not written yet
    size_t headSize_ = 0;
    CacheFile file_;
    unsigned long long bodyBytes_ = 0;
};

} // namespace platform
