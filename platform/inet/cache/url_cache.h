#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CacheFile;
class CacheIndex;
class CacheIndexFile;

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
/// per URL under a directory (TARNWICK_HOME/cache by default, mode 0700; entries 0600).
/// Entries are written to a temporary file (unnamed where the file system allows) that takes
/// the entry's name only when whole, so several processes can store and look up at once and
/// never see half an entry. A URL's partial entry (a body that broke off) takes the same
/// file as its whole entry, so one look-up finds either, and a whole response replaces the
/// partial one. The total size stays under a
/// limit, the least recently used entries going first; the total is kept as a running count
/// shared by all processes (CacheIndex), so a store costs the same whatever the number of
/// entries. Nothing planted in the directory is followed: links, FIFOs and directories
/// under an entry's name are not entries.
///
/// Responses read through the transfer service reach the files through CacheStoreQueue;
/// every operation here first waits for what this process still has on its way.
class UrlCache {
  public:
    static constexpr uint64_t kDefaultLimit = 50ull * 1024 * 1024;

    /// The cache under TARNWICK_HOME with the default limit.
    UrlCache();
    /// The cache in `directory`, created when missing; an existing one of this user is
    /// given mode 0700. A directory of another user is not used: every store fails.
    UrlCache(std::string directory, uint64_t limit);
    ~UrlCache();
    UrlCache(UrlCache&&) noexcept;
    UrlCache& operator=(UrlCache&&) noexcept;

    /// The cache of the current TARNWICK_HOME with the default limit, made once and shared:
    /// what the transfer service stores into.
    static std::shared_ptr<const UrlCache> Shared();

    /// The limit that UrlCache() takes, for the whole process (the program's setting).
    static void SetDefaultLimit(uint64_t bytes);
    static uint64_t DefaultLimit();

    const std::string& Directory() const { return directory_; }
    uint64_t Limit() const { return limit_; }
    /// False for a directory that could not be made or is another user's: nothing is stored.
    bool Usable() const { return usable_; }
    /// Entries larger than this are not stored, so one download cannot empty the cache; the
    /// same bound holds for the URL and headers of an entry.
    uint64_t MaxEntrySize() const { return limit_ / 4; }

    /// The entry of `url` with its body; counts as a use. False when there is none.
    bool Lookup(const std::string& url, UrlCacheEntry& entry) const;
    /// The entry of `url`, or else its partial entry (`partial` set), in one look-up.
    bool LookupWholeOrPartial(const std::string& url, UrlCacheEntry& entry, bool& partial) const;
    /// Stores a whole response at once (replacing an older one) and trims the cache.
    bool Store(const std::string& url, const std::string& headers, std::string_view body) const;
    bool Remove(const std::string& url) const;
    /// Every entry, without bodies, most recently used first.
    std::vector<UrlCacheEntry> Enumerate() const;
    /// The running total of the entries' sizes (counted again when the record of it is
    /// missing or was left unfinished).
    uint64_t TotalSize() const;
    /// Counts the entries again and removes least recently used ones while the total is
    /// over the limit (down to nine tenths of it, so that the next stores need no trim), and
    /// temporary files left by processes that died.
    void Trim() const;

    /// The form a URL is stored under: scheme and host in lower case, the port only when it
    /// is not the scheme's default, the path escaped as it is sent, no fragment. Lookups
    /// go through it too, so "HTTP://Host:80/a#top" finds what "http://host/a" stored. A
    /// text that is not an http(s) URL stays as it is.
    static std::string CacheKey(const std::string& url);
    /// The key of the partial entry of `url`: the bytes of a body that broke off, with the
    /// head of its response, kept until a range request completes it.
    static std::string PartialKey(const std::string& url) {
        return std::string(kPartialPrefix) + CacheKey(url);
    }
    static constexpr std::string_view kPartialPrefix = "partial ";

    /// The file that holds the entry of `url` (or of the URL whose partial key it is).
    std::string PathFor(const std::string& url) const;
    /// Creates a new temporary file in the cache directory for an entry being written.
    bool CreateTemp(CacheFile& file) const;
    /// Puts a finished temporary file in place as the entry of `url` and accounts for it;
    /// the file is closed (and removed when it cannot be put in place).
    bool Commit(CacheFile& file, const std::string& url) const;

    /// The head of an entry file: what precedes the body.
    static std::string EncodeHead(const std::string& url, const std::string& headers,
                                  std::time_t stored);
    /// Reads a head; `bodyOffset` is where the body begins. False for a damaged file.
    static bool DecodeHead(std::string_view data, UrlCacheEntry& entry, size_t& bodyOffset);

  private:
    bool PrepareDirectory();
    bool ReadEntry(CacheFile& file, bool withBody, UrlCacheEntry& entry) const;
    /// The entry in `path` with its body, whatever its key; counts as a use.
    bool ReadUsed(const std::string& path, UrlCacheEntry& entry) const;
    bool Install(CacheFile& file, const std::string& path) const;
    void TrimLocked(CacheIndex& index) const;

    std::string directory_;
    uint64_t limit_;
    std::unique_ptr<CacheIndexFile> index_; // kept open: see CacheIndexFile
    bool usable_ = false;
};

} // namespace platform
