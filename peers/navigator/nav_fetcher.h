#pragma once

#include "platform/inet/cache/url_cache.h"

#include <cstdint>
#include <string>

/// What the stand-in got for one URL.
struct CNavResponse {
    bool ok = false;
    bool fromCache = false;
    int32_t status = 0; ///< 0 done, 1024 no connection, 1 any other failure
    std::string contentType;
    std::string body;
    uint32_t ms = 0;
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

    CNavResponse Fetch(const std::string& url);
    const platform::UrlCache& Cache() const { return cache; }

  private:
    bool FromNetwork(const std::string& url, CNavResponse& response, std::string& headers);

    platform::UrlCache cache;
    void* session = nullptr;
};

/// The value of a header in raw response headers ("" when absent).
std::string HeaderValue(const std::string& headers, const std::string& name);
