#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// What the stand-in got for one URL.
struct CPageLoad {
    bool ok = false;
    bool fromCache = false;
    uint32_t ms = 0; ///< how long it took
    std::string body;
    std::string error;
};

/// Loads the way the browser does: the Internet cache first, else the network through the
/// Internet transfer service, which stores the response in the cache.
class CPageLoader {
  public:
    CPageLoader();
    ~CPageLoader();
    CPageLoader(const CPageLoader&) = delete;
    CPageLoader& operator=(const CPageLoader&) = delete;

    CPageLoad Load(const std::string& url);

  private:
    bool Fetch(const std::string& url, CPageLoad& load);

    void* session = nullptr; ///< the transfer session, kept for the whole run
};

/// The HTTP and HTTPS references of an HTML page, made absolute against its URL, without
/// fragments.
struct CPageRefs {
    std::vector<std::string> links;  ///< <a href>
    std::vector<std::string> images; ///< <img src>
    std::vector<std::string> frames; ///< <frame src>, <iframe src>
};
CPageRefs ExtractPageRefs(const std::string& html, const std::string& baseUrl);
