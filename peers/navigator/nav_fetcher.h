#pragma once

#include "platform/inet/cache/url_cache.h"

#include <cstdint>
#include <string>
#include <vector>

/// What the stand-in got for one URL.
struct CNavResponse {
    bool ok = false;
    bool fromCache = false;
    int32_t status = 0; ///< 0 done, 1024 no connection, 1 any other failure
    std::string contentType;
    std::string body;
    uint32_t ms = 0;
};

/// A network load of the stand-in's network object, read piece by piece: its head has come,
/// its body comes as it is read.
struct CNavTransfer {
    void* request = nullptr; ///< the open request; null once the transfer has ended
    std::string url;
    std::string contentType;
    uint64_t announcedLength = 0; ///< the head's Content-Length; 0 when it named none
    std::string body;             ///< read so far, kept for the cache
};

/// Loads the way Navigator does: its own cache first, else the network, whose complete
/// responses go into its cache.
class CNavFetcher {
  public:
    static constexpr size_t kMaxBody = 8 * 1024 * 1024;

    explicit CNavFetcher(const std::string& cacheDir);
    ~CNavFetcher();
    CNavFetcher(const CNavFetcher&) = delete;
    CNavFetcher& operator=(const CNavFetcher&) = delete;

    /// The browser's own load (a page the user opens, its images). The transfers of the
    /// network objects still open end first: their unread bodies would share the line with it.
    CNavResponse Fetch(const std::string& url);
    /// Starts a load whose body is read later with ReadMore: from the cache whole (true, with
    /// `cached` set and the response filled in), else once the network's head is in. False
    /// with the response's status when the load failed.
    bool Begin(const std::string& url, CNavResponse& cached, CNavTransfer& transfer);
    /// Reads the next piece of a transfer into `piece` (at most `most` bytes): false when it
    /// failed, true with an empty piece at its end, when the body goes into the cache.
    bool ReadMore(CNavTransfer& transfer, size_t most, std::string& piece);
    /// Ends a transfer early or after its end; what was read of an unfinished one is dropped.
    void End(CNavTransfer& transfer);
    const platform::UrlCache& Cache() const { return cache; }

  private:
    bool FromNetwork(const std::string& url, CNavResponse& response, std::string& headers);
    /// Opens the request and reads its head; null with the response's status on failure.
    void* OpenNetwork(const std::string& url, CNavResponse& response);
    static std::string CacheHeaders(const std::string& contentType);

    platform::UrlCache cache;
    void* session = nullptr;
    std::vector<CNavTransfer*> open; ///< the transfers begun and not yet ended
};

/// The value of a header in raw response headers ("" when absent).
std::string HeaderValue(const std::string& headers, const std::string& name);
