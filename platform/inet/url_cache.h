#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One stored response.
struct UrlCacheEntry {
    std::string url;
    std::string headers;    ///< the raw response headers, "\r\n" line ends
    std::time_t stored = 0; ///< when the response was stored (platform clock)
    std::time_t lastUsed = 0;
    uint64_t bodySize = 0;
    std::string body; ///< filled by Lookup only
};

/// The Internet cache: every complete response read through the transfer service, one file
/// per URL under a directory (TARNWICK_HOME/cache by default). Entries are written to a
/// temporary file and renamed into place, so several processes can store and look up at
/// once and never see half an entry; evictions hold an exclusive lock on "<dir>/.lock".
/// The total size stays under a limit; the least recently used entries go first.
class UrlCache {
  public:
    static constexpr uint64_t kDefaultLimit = 50ull * 1024 * 1024;

    /// The cache under TARNWICK_HOME with the default limit.
    UrlCache();
    UrlCache(std::string directory, uint64_t limit);

    /// The limit that UrlCache() takes, for the whole process (the program's setting).
    static void SetDefaultLimit(uint64_t bytes);
    static uint64_t DefaultLimit();

    const std::string& Directory() const { return directory_; }
    uint64_t Limit() const { return limit_; }
    /// Entries larger than this are not stored, so one download cannot empty the cache.
    uint64_t MaxEntrySize() const { return limit_ / 4; }

    /// The entry of `url` with its body; counts as a use. False when there is none.
    bool Lookup(const std::string& url, UrlCacheEntry& entry) const;
    /// Stores a whole response at once (replacing an older one) and trims the cache.
    bool Store(const std::string& url, const std::string& headers, std::string_view body) const;
    bool Remove(const std::string& url) const;
    /// Every entry, without bodies, most recently used first.
    std::vector<UrlCacheEntry> Enumerate() const;
    uint64_t TotalSize() const;
    /// Removes least recently used entries until the total is within the limit, and
    /// temporary files left by processes that died.
    void Trim() const;

    /// The form a URL is stored under: scheme and host in lower case, the port only when it
    /// is not the scheme's default, the path escaped as it is sent, no fragment. Lookups
    /// go through it too, so "HTTP://Host:80/a#top" finds what "http://host/a" stored. A
    /// text that is not an http(s) URL stays as it is.
    static std::string CacheKey(const std::string& url);

    /// The file that holds the entry of `url`.
    std::string PathFor(const std::string& url) const;
    /// A new temporary file name in the cache directory.
    std::string TempPath(const std::string& url) const;
    /// Puts a finished temporary file in place as the entry of `url`, then trims.
    bool Commit(const std::string& tempPath, const std::string& url) const;

    /// The head of an entry file: what precedes the body.
    static std::string EncodeHead(const std::string& url, const std::string& headers,
                                  std::time_t stored);
    /// Reads a head; `bodyOffset` is where the body begins. False for a damaged file.
    static bool DecodeHead(std::string_view data, UrlCacheEntry& entry, size_t& bodyOffset);

  private:
    bool ReadEntry(const std::string& path, bool withBody, UrlCacheEntry& entry) const;

    std::string directory_;
    uint64_t limit_;
};

} // namespace platform
