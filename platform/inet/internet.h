#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The Internet transfer service: sessions, connections, HTTP requests read piece by piece,
// FTP directory listings. Every call returns false (or a null handle) on failure and leaves
// the reason as the thread's last error, a number of the 12000 range (inet_error.h).
// Handles may be closed from any thread; a call blocked on the handle then returns with
// ERROR_INTERNET_OPERATION_CANCELLED.
namespace platform {

struct InternetHandleTag;
using HINTERNET = InternetHandleTag*; ///< an opaque number, never dereferenced

// Session access types.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0; ///< proxy from the environment
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

// Services of a connection.
constexpr DWORD INTERNET_SERVICE_FTP = 1;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;

constexpr int INTERNET_INVALID_PORT_NUMBER = 0; ///< the service's default port
constexpr int INTERNET_DEFAULT_FTP_PORT = 21;
constexpr int INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr int INTERNET_DEFAULT_HTTPS_PORT = 443;

// Request flags. Flags without an effect here are accepted and ignored.
//
// A GET is answered from the Internet cache while the stored response is fresh (its
// Cache-Control, Expires or Last-Modified say how long); a stale one is revalidated with the
// server (If-None-Match, If-Modified-Since), and a 304 answer is served from the cache. A
// body that broke off is kept in the cache as a partial entry when the server offers byte
// ranges, and the next GET of the URL asks only for the rest (Range with If-Range); the
// caller reads the whole response as one 200. Requests with a login, or with a Range,
// conditional or Authorization header of the caller's own, neither read the cache nor resume.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;         ///< from the server, never the cache
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000; ///< do not store the response
constexpr DWORD INTERNET_FLAG_RESYNCHRONIZE = 0x00000800;  ///< revalidate even when fresh
constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100; ///< from the server, as RELOAD
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;         ///< TLS (also implied by port 443)
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000;
constexpr DWORD INTERNET_FLAG_NO_UI = 0x00000200;

// HttpAddRequestHeaders modifiers.
constexpr DWORD HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;
constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// HttpQueryInfo levels, optionally combined with a modifier.
constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_LAST_MODIFIED = 11;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr DWORD HTTP_QUERY_LOCATION = 33;
constexpr DWORD HTTP_QUERY_CUSTOM = 65535; ///< the header named by the `value` argument
constexpr DWORD HTTP_QUERY_FLAG_SYSTEMTIME = 0x40000000;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;
constexpr DWORD HTTP_QUERY_MODIFIER_FLAGS_MASK = 0xF0000000;

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

/// One entry of an FTP directory listing.
struct FindData {
    std::string fileName;
    uint64_t fileSize = 0;
    std::time_t lastWriteTime = 0; ///< 0 when the listing gives no time
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    bool IsDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

/// Opens a session. `agent` empty sends no User-Agent unless a request adds one.
/// PRECONFIG takes the proxy from http_proxy/https_proxy/ftp_proxy/no_proxy; PROXY uses
/// `proxy` ("host:port") and the bypass list; loopback hosts never go through a proxy.
HINTERNET InternetOpen(const std::string& agent, DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG,
                       const std::string& proxy = {}, const std::string& proxyBypass = {},
                       DWORD flags = 0);

/// A connection to one server for HTTP or FTP. No network traffic happens yet for HTTP;
/// FTP logs in at once, so a refused login fails here with the server's reply as the
/// thread's last response text. Empty user name: anonymous.
HINTERNET InternetConnect(HINTERNET session, const std::string& host, int port,
                          const std::string& user, const std::string& password, DWORD service,
                          DWORD flags = 0, uintptr_t context = 0);

/// Prepares a request. `verb` empty means GET; `version` "HTTP/1.0" or "HTTP/1.1" (empty:
/// 1.1). Accept types are media ranges; an entry given as a whole header line
/// ("Accept: */* \r") is reduced to its value.
HINTERNET HttpOpenRequest(HINTERNET connection, const std::string& verb,
                          const std::string& objectPath, const std::string& version,
                          const std::string& referrer, const std::vector<std::string>& acceptTypes,
                          DWORD flags = 0, uintptr_t context = 0);

/// Adds header lines ("Name: value", separated by "\r\n" or "\n") before the request is
/// sent. A line that is not a well-formed header fails with ERROR_INTERNET_INCORRECT_FORMAT.
bool HttpAddRequestHeaders(HINTERNET request, const std::string& headers, DWORD modifiers);

/// Sends the request and waits for the response headers (redirects are followed unless
/// INTERNET_FLAG_NO_AUTO_REDIRECT). A malformed response fails here with
/// ERROR_HTTP_INVALID_SERVER_RESPONSE.
bool HttpSendRequest(HINTERNET request, const std::string& headers = {});

/// A response value as text. HTTP_QUERY_RAW_HEADERS_CRLF gives the status line and the
/// headers, each ending in "\r\n", then an empty line. Absent: ERROR_HTTP_HEADER_NOT_FOUND.
bool HttpQueryInfo(HINTERNET request, DWORD level, std::string& value);
/// The same read as a number (HTTP_QUERY_FLAG_NUMBER implied).
bool HttpQueryInfoNumber(HINTERNET request, DWORD level, uint64_t& value);
/// The same read as an HTTP date, converted to calendar time (HTTP_QUERY_FLAG_SYSTEMTIME).
bool HttpQueryInfoTime(HINTERNET request, DWORD level, std::time_t& value);
/// The value of the header `name` (first occurrence, names compared without case).
bool HttpQueryHeader(HINTERNET request, const std::string& name, std::string& value);

/// Opens an http:// or https:// URL in one step: connects, sends a GET (HTTP/1.1) with the
/// added header lines, and returns the request handle, whose closing also closes the
/// connection made for it. A URL that cannot be parsed fails with its Internet error
/// (ERROR_INTERNET_INVALID_URL, ERROR_INTERNET_UNRECOGNIZED_SCHEME).
HINTERNET InternetOpenUrl(HINTERNET session, const std::string& url,
                          const std::string& headers = {}, DWORD flags = 0, uintptr_t context = 0);

/// Lists the directory of an ftp:// URL (the login from the URL, else anonymous): every
/// entry, "." and ".." left out. An empty directory gives an empty list and true.
bool FtpListDirectory(HINTERNET session, const std::string& url, std::vector<FindData>& entries);

/// Reads up to `size` bytes of the body, blocking until some arrive. `read` 0 with true is
/// the end of the body. A body cut short (a closed connection, fewer bytes than the
/// Content-Length announced) fails after the bytes that did arrive have been handed out.
bool InternetReadFile(HINTERNET handle, void* buffer, DWORD size, DWORD& read);

/// Closes a handle and every handle opened through it. Thread-safe.
bool InternetCloseHandle(HINTERNET handle);

/// Remembers the directory that FtpFindFirstFile lists, after checking that it exists.
bool FtpSetCurrentDirectory(HINTERNET connection, const std::string& directory);
bool FtpGetCurrentDirectory(HINTERNET connection, std::string& directory);

/// Lists the current directory (`pattern` empty or "*": everything, "." and ".." left out).
/// Returns a find handle and the first entry; an empty directory fails with
/// ERROR_NO_MORE_ITEMS.
HINTERNET FtpFindFirstFile(HINTERNET connection, const std::string& pattern, FindData& data,
                           DWORD flags = 0, uintptr_t context = 0);
/// The next entry; false with ERROR_NO_MORE_ITEMS after the last.
bool InternetFindNextFile(HINTERNET find, FindData& data);

/// The last reply text a server sent to this thread with a failure (an FTP reply such as
/// "530 Login incorrect."), and the error reported with it; empty when there is none.
bool InternetGetLastResponseInfo(DWORD& error, std::string& text);

} // namespace platform
