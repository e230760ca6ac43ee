/*
 * Loads URLs through a private disk cache and, on a miss, over the network, either in one go with
 * Fetch or piece by piece with Begin, ReadMore and End. Both ways open requests through
 * OpenNetwork and store a body only after it has been read to its end. Transfers in progress are
 * listed by address in a shared list, which Begin fills, End empties and Fetch clears before its
 * own load. Cached entries carry a small made-up header block, from which HeaderValue recovers the
 * content type on a later hit.
 */
#include "peers/navigator/nav_fetcher.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/inet/inet_error.h"
#include "platform/inet/internet.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr uint64_t kCacheLimit = 20ull * 1024 * 1024;

HINTERNET Session(void* session) {
    return static_cast<HINTERNET>(session);
}

} // namespace

// Goes line by line and returns the first match, ignoring letter case. A line without a colon,
// such as "HTTP/1.0 200 OK", is skipped.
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

// On success the caller owns the returned request and must close it; on failure nothing is left
// open and the response's status says why.
void* CNavFetcher::OpenNetwork(const std::string& url, CNavResponse& response) {
    // Navigator keeps a cache of its own (above): the shared one is not read.
    HINTERNET request =
        session ? InternetOpenUrl(Session(session), url, {}, INTERNET_FLAG_RELOAD) : nullptr;
    if (!request) {
        DWORD error = GetLastError();
        response.status =
            error == ERROR_INTERNET_CANNOT_CONNECT || error == ERROR_INTERNET_NAME_NOT_RESOLVED
                ? 1024
                : 1;
        return nullptr;
    }
    uint64_t code = 0;
    // A reply without a readable status code is refused like one outside 200 to 299.
    if (!HttpQueryInfoNumber(request, HTTP_QUERY_STATUS_CODE, code) || code < 200 || code > 299) {
        InternetCloseHandle(request);
        response.status = 1; // an error page is not the document, and is not kept
        return nullptr;
    }
    HttpQueryHeader(request, "Content-Type", response.contentType);
    return request;
}

// Only the content type is kept from the real response; the status line is fixed because only
// successful loads are stored.
std::string CNavFetcher::CacheHeaders(const std::string& contentType) {
    std::string headers = "HTTP/1.0 200 OK\r\n";
    if (!contentType.empty())
        headers += "Content-Type: " + contentType + "\r\n";
    return headers;
}

bool CNavFetcher::FromNetwork(const std::string& url, CNavResponse& response,
                              std::string& headers) {
    HINTERNET request = static_cast<HINTERNET>(OpenNetwork(url, response));
    if (!request)
        return false;
    char buffer[16384];
    DWORD read = 0;
    bool ok = true;
    while ((ok = InternetReadFile(request, buffer, sizeof buffer, read)) && read > 0) {
        // Unlike a cut page, an oversized body fails the whole load, so a partial document never
        // reaches the cache.
        if (response.body.size() + read > kMaxBody) {
            ok = false;
            break;
        }
        response.body.append(buffer, read);
    }
    // Closing before the test releases the request on both outcomes.
    InternetCloseHandle(request);
    if (!ok) {
        response.status = 1;
        return false;
    }
    headers = CacheHeaders(response.contentType);
    return true;
}

bool CNavFetcher::Begin(const std::string& url, CNavResponse& cached, CNavTransfer& transfer) {
    // Must come before the reset below, which would otherwise lose a request still open in a
    // reused transfer. For a fresh transfer it does nothing.
    End(transfer);
    transfer = {};
    cached = {};
    UrlCacheEntry entry;
    if (cache.Lookup(url, entry)) {
        cached.ok = cached.fromCache = true;
        cached.contentType = HeaderValue(entry.headers, "Content-Type");
        cached.body = std::move(entry.body);
        return true;
    }
    transfer.request = OpenNetwork(url, cached);
    if (!transfer.request)
        return false;
    // The list holds the transfer's address, so the caller must not move or destroy it before End
    // has run.
    open.push_back(&transfer);
    transfer.url = url;
    transfer.contentType = cached.contentType;
    uint64_t length = 0;
    if (HttpQueryInfoNumber(static_cast<HINTERNET>(transfer.request), HTTP_QUERY_CONTENT_LENGTH,
                            length))
        transfer.announcedLength = length;
    return true;
}

bool CNavFetcher::ReadMore(CNavTransfer& transfer, size_t most, std::string& piece) {
    piece.clear();
    if (!transfer.request)
        return false;
    // At least one byte is asked for: a read of zero bytes would look like the end of the body and
    // store it too early.
    piece.resize(std::max<size_t>(most, 1));
    DWORD read = 0;
    // A failed read and a body over the limit are treated alike: the transfer ends and nothing is
    // stored.
    if (!InternetReadFile(static_cast<HINTERNET>(transfer.request), piece.data(),
                          static_cast<DWORD>(piece.size()), read) ||
        transfer.body.size() + read > kMaxBody) {
        piece.clear();
        End(transfer);
        return false;
    }
    piece.resize(read);
    if (read > 0) {
        transfer.body += piece;
        return true;
    }
    // Reached only when a read succeeds with no bytes, which marks the end of the body. An empty
    // piece with true therefore means complete, and later calls return false because End has
    // cleared the request.
    cache.Store(transfer.url, CacheHeaders(transfer.contentType), transfer.body);
    End(transfer);
    return true;
}

// Can be called repeatedly: the first call removes the transfer from the list and clears its
// request, so a second finds nothing to close. The body read so far stays in the transfer.
void CNavFetcher::End(CNavTransfer& transfer) {
    std::erase(open, &transfer);
    if (transfer.request)
        InternetCloseHandle(static_cast<HINTERNET>(transfer.request));
    transfer.request = nullptr;
}

CNavResponse CNavFetcher::Fetch(const std::string& url) {
    // End takes each transfer off the list, so the loop finishes. Their holders learn of it when
    // the next ReadMore returns false.
    while (!open.empty())
        End(*open.back());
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
