#include "peers/navigator/nav_fetcher.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/inet/inet_error.h"
#include "platform/inet/internet.h"

using namespace platform;

namespace {

constexpr uint64_t kCacheLimit = 20ull * 1024 * 1024;

HINTERNET Session(void* session) {
    return static_cast<HINTERNET>(session);
}

} // namespace

std::string HeaderValue(const std::string& headers, const std::string& name) {
    size_t at = 0;
    while (at < headers.size()) {
        size_t end = headers.find('\n', at);
        std::string_view line(headers.data() + at,
                              (end == std::string::npos ? headers.size() : end) - at);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), name))
            return std::string(TrimSpaces(line.substr(colon + 1)));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

CNavFetcher::CNavFetcher(const std::string& cacheDir)
    : cache(cacheDir, kCacheLimit), session(InternetOpen("Mozilla/4.7 [en] (X11; U; Linux)")) {}

CNavFetcher::~CNavFetcher() {
    if (session)
        InternetCloseHandle(Session(session));
}

bool CNavFetcher::FromNetwork(const std::string& url, CNavResponse& response,
                              std::string& headers) {
    // Navigator keeps a cache of its own (above): the shared one is not read.
    HINTERNET request =
        session ? InternetOpenUrl(Session(session), url, {}, INTERNET_FLAG_RELOAD) : nullptr;
    if (!request) {
        DWORD error = GetLastError();
        response.status =
            error == ERROR_INTERNET_CANNOT_CONNECT || error == ERROR_INTERNET_NAME_NOT_RESOLVED
                ? 1024
                : 1;
        return false;
    }
    uint64_t code = 0;
    if (!HttpQueryInfoNumber(request, HTTP_QUERY_STATUS_CODE, code) || code < 200 || code > 299) {
        InternetCloseHandle(request);
        response.status = 1; // an error page is not the document, and is not kept
        return false;
    }
    HttpQueryHeader(request, "Content-Type", response.contentType);
    char buffer[16384];
    DWORD read = 0;
    bool ok = true;
    while ((ok = InternetReadFile(request, buffer, sizeof buffer, read)) && read > 0) {
        if (response.body.size() + read > kMaxBody) {
            ok = false;
            break;
        }
        response.body.append(buffer, read);
    }
    InternetCloseHandle(request);
    if (!ok) {
        response.status = 1;
        return false;
    }
    headers = "HTTP/1.0 200 OK\r\n";
    if (!response.contentType.empty())
        headers += "Content-Type: " + response.contentType + "\r\n";
    return true;
}

CNavResponse CNavFetcher::Fetch(const std::string& url) {
    CNavResponse response;
    uint32_t start = TickCount();
    UrlCacheEntry entry;
    if (cache.Lookup(url, entry)) {
        response.ok = response.fromCache = true;
        response.contentType = HeaderValue(entry.headers, "Content-Type");
        response.body = std::move(entry.body);
    } else {
        std::string headers;
        response.ok = FromNetwork(url, response, headers);
        if (response.ok)
            cache.Store(url, headers, response.body);
    }
    response.ms = TickCount() - start;
    return response;
}
