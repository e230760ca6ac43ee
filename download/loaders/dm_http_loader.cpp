/*
 * Fetches a file over HTTP or HTTPS through a session, a connection and one request at a time,
 * opened in that order. OpenAt sends the request, lets CheckStatus sort out the answer, and then
 * Read delivers the body. The status and Content-Range decide whether the data continues a local
 * file or starts at byte 0, and TakeHeaders records the remote size and time. The three handles
 * are shared with Close, which may run on another thread, so they are read and replaced under one
 * mutex. Once Close has run, the object keeps no new handle and cannot be opened again.
 */
#include "download/loaders/dm_http_loader.h"

#include "app/errors/wininet_error_text.h"
#include "platform/inet/inet_error.h"
#include "platform/base/codepage.h"
#include "platform/base/text.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kAgentHeader = "USER-AGENT: Tarnwick/3.0\n";

struct StatusEntry {
    uint32_t code;
    const char* text;
};

// StatusText scans this table from the top, so the order of the entries does not matter.
// CheckStatus asks for a text only when the status is outside 2xx. A code without an entry, such
// as 429, is reported as "Unknown error".
constexpr StatusEntry kStatusTexts[] = {
    {201, "The request has been fulfilled and resulted in the creation of a new resource."},
    {202, "The request has been accepted for processing , but the processing has not been "
          "completed."},
    {203, "The returned meta information in the entity-header is not the definitive set "
          "available from the origin server."},
    {204, "The server has fulfilled the request, but there is no new information to send back."},
    {205, "The request has been completed, and the client program should reset the document "
          "view that caused the request to be sent to allow the user to easily initiate another "
          "input action."},
    {206, "The server has fulfilled the partial GET request for the resource."},
    {300, "The server couldn't decide what to return."},
    {301, "The requested resource has been assigned to a new permanent URI, and any future "
          "references to this resource should be done using one of the returned URIs."},
    {302, "The requested resource resides temporarily under a different URI."},
    {303, "The response to the request can be found under a different URI and should be "
          "retrieved using a GET method on that resource."},
    {304, "The requested resource has not been modified."},
    {305, "The requested resource must be accessed through the proxy given by the location "
          "field."},
    {307, "The redirected request keeps the same verb. HTTP/1.1 behavior."},
    {400, "The request could not be processed by the server due to invalid syntax."},
    {401, "The requested resource requires user authentication."},
    {402, "Not currently implemented in the HTTP protocol."},
    {403, "The server understood the request, but is refusing to fulfill it."},
    {404, "The server has not found anything matching the requested URI."},
    {405, "The method used is not allowed."},
    {406, "No responses acceptable to the client were found."},
    {407, "Proxy authentication required."},
    {408, "The server timed out waiting for the request."},
    {409, "The request could not be completed due to a conflict with the current state of the "
          "resource. The user should resubmit with more information."},
    {410, "The requested resource is no longer available at the server, and no forwarding "
          "address is known."},
    {411, "The server refuses to accept the request without a defined content length."},
    {412, "The precondition given in one or more of the request header fields evaluted to false "
          "when it was tested on the server."},
    {413, "The server is refusing to process a request because the request entity is larger "
          "than the server is willing or able to process."},
    {414, "The server is refusing to service the request because the request URI is longer "
          "than the server is willing to interpret."},
    {415, "The server is refusing to service the request because the entity of the request is "
          "in a format not supported by the requested resource for the requested method."},
    {500, "The server encountered an unexpected condition that prevented it from fulfilling "
          "the request."},
    {501, "The server does not support the functionality required to fulfill the request."},
    {502, "The server, while acting as a gateway or proxy, received an invalid response from "
          "the upstream server it accessed in attempting to fulfill the request."},
    {503, "The service is temporarily overloaded."},
    {504, "The request was timed out waiting for a gateway."},
    {505, "The server does not support, or refuses to support, the HTTP protocol version that "
          "was used in the request message."},
};

/// "bytes FIRST-LAST/TOTAL" or "bytes */TOTAL": the first byte (-1 for "*") and the total
/// (-1 when unknown). False when the text is not a byte range.
bool ParseContentRange(const std::string& text, int64_t& first, int64_t& total) {
    const std::string lower = platform::ToLowerAscii(text);
    if (lower.rfind("bytes ", 0) != 0)
        return false;
    const char* p = lower.c_str() + 6;
    while (*p == ' ')
        ++p;
    char* end = nullptr;
    first = -1;
    if (*p == '*') {
        ++p;
    } else {
        first = std::strtoll(p, &end, 10);
        if (end == p || *end != '-')
            return false;
        p = end + 1;
        // The last byte must be present as a number, but its value is not handed back: callers
        // compare only the first byte and the total.
        std::strtoll(p, &end, 10);
        if (end == p)
            return false;
        p = end;
    }
    if (*p != '/')
        return false;
    ++p;
    // An unknown total is still a valid range, so callers have to check for -1 before using it as
    // a size.
    total = -1;
    if (*p == '*')
        return true;
    total = std::strtoll(p, &end, 10);
    return end != p && total >= 0;
}

} // namespace

CDmHttpLoader::~CDmHttpLoader() {
    Close();
}

const char* CDmHttpLoader::StatusText(uint32_t code) {
    for (const StatusEntry& entry : kStatusTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return "Unknown error";
}

namespace {

/// An untrusted, expired or mismatched certificate: trying again meets the same one.
bool IsCertificateError(platform::DWORD error) {
    switch (error) {
    case platform::ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case platform::ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case platform::ERROR_INTERNET_INVALID_CA:
    case platform::ERROR_INTERNET_SEC_CERT_ERRORS:
    case platform::ERROR_INTERNET_SEC_INVALID_CERT:
    case platform::ERROR_INTERNET_SEC_CERT_REVOKED:
        return true;
    default:
        return false;
    }
}

} // namespace

// Turns the failure of an Internet call into the loader's error state and returns false, so
// callers can return its result directly. The permanent flag is set anew each time, so a network
// failure after a certificate error clears it.
bool CDmHttpLoader::FailFromInternet() {
    platform::DWORD error = 0;
    std::string text;
    WinInetErrorText(error, text);
    permanent = IsCertificateError(error);
    // Trailing line breaks are cut so that the stored message is a single piece of text; one made
    // only of line breaks ends up as "Unknown error".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return SetErrorText(1, text.empty() ? "Unknown error" : text);
}

// The lock covers only the copying of the handle, not the call that uses it. If it were held
// during a blocking read, Close could not take the lock to interrupt that read.
platform::HINTERNET CDmHttpLoader::Handle(platform::HINTERNET& field) {
    std::lock_guard guard(handles);
    return field;
}

bool CDmHttpLoader::OpenSession() {
    platform::HINTERNET opened =
        platform::InternetOpen({}, platform::INTERNET_OPEN_TYPE_PRECONFIG, {}, {}, 0);
    if (opened == nullptr)
        return FailFromInternet();
    return Keep(session, opened);
}

// The test of closed and the store happen under the same lock that Close takes. Either Close finds
// the handle in its field, or this method sees closed and disposes of the handle itself. An
// earlier value of the field is overwritten without being closed, so SendRequest calls
// CloseRequest first.
bool CDmHttpLoader::Keep(platform::HINTERNET& field, platform::HINTERNET opened) {
    {
        std::lock_guard guard(handles);
        if (!closed) {
            field = opened;
            return true;
        }
    }
    // Close came while the handle was being opened: it could not reach this one.
    platform::InternetCloseHandle(opened);
    return SetErrorText(1, "The operation was cancelled");
}

bool CDmHttpLoader::OpenConnection(const std::string& server, uint16_t port,
                                   const std::string& user, const std::string& password,
                                   bool anonymous) {
    // A very long server name is cut to fit here, which affects only the log line; the connection
    // gets the full name. The user and password are not logged.
    char text[600];
    std::snprintf(text, sizeof text, "Connecting to '%s' on port %d", server.c_str(), port);
    LogTraffic(kSent, text);
    // An anonymous connection, or one with an empty user name, passes neither name nor password,
    // even when a password was given.
    const bool withLogin = !user.empty() && !anonymous;
    platform::HINTERNET opened = platform::InternetConnect(
        Handle(session), server, port, withLogin ? user : std::string(),
        withLogin ? password : std::string(), platform::INTERNET_SERVICE_HTTP, 0);
    if (opened == nullptr)
        return FailFromInternet();
    return Keep(connection, opened);
}

// Replaces the current request with a new one and sends it. True means only that the exchange took
// place: the server may still have answered with an error, which CheckStatus finds out.
bool CDmHttpLoader::SendRequest(const std::string& path, int64_t offset, const char* verb) {
    CloseRequest();
    // An earlier answer may have marked the file as complete; without this reset Read would return
    // 0 for the new request at once.
    atEnd = false;
    // Downloads skip the browser's cache: a large file would only push pages out of it, and
    // what is downloaded (and measured) is the server's copy.
    platform::DWORD flags = platform::INTERNET_FLAG_KEEP_CONNECTION |
                            platform::INTERNET_FLAG_NO_UI | platform::INTERNET_FLAG_NO_CACHE_WRITE |
                            platform::INTERNET_FLAG_RELOAD;
    if (secure)
        flags |= platform::INTERNET_FLAG_SECURE;
    // rangeEnd is exclusive, and its default of 0 never exceeds a valid offset, so 0 means no
    // upper bound.
    const bool bounded = rangeEnd > offset;
    // Byte ranges belong to HTTP/1.1, so that version is asked for whenever a Range header will be
    // sent; a request for the whole file goes out as HTTP/1.0.
    platform::HINTERNET opened = platform::HttpOpenRequest(
        Handle(connection), verb, path, offset != 0 || bounded ? "HTTP/1.1" : "HTTP/1.0", {},
        {"Accept: */* \r"}, flags);
    if (opened == nullptr)
        return FailFromInternet();
    if (!Keep(request, opened))
        return false;
    // The result is not checked, so the request goes on without this header if it cannot be added.
    // A Range header that cannot be added does end the request.
    platform::HttpAddRequestHeaders(opened, kAgentHeader, platform::HTTP_ADDREQ_FLAG_ADD);
    if (offset != 0 || bounded) {
        std::string range = "Range: bytes=" + std::to_string(offset) + "-";
        // The last byte in a Range header is inclusive, hence the minus one: offset 1000 with
        // rangeEnd 2000 gives "bytes=1000-1999", which is 1000 bytes. Without a bound the header
        // ends after the dash and asks for the rest of the file.
        if (bounded)
            range += std::to_string(rangeEnd - 1);
        range += "\n";
        if (!platform::HttpAddRequestHeaders(opened, range, platform::HTTP_ADDREQ_FLAG_ADD))
            return FailFromInternet();
    }
    if (!platform::HttpSendRequest(opened))
        return FailFromInternet();
    std::string headers;
    // The raw headers are fetched only for the log, at most 4095 characters of them, so failing to
    // get them does not fail the request.
    if (platform::HttpQueryInfo(opened, platform::HTTP_QUERY_RAW_HEADERS_CRLF, headers))
        LogTraffic(kReceived, headers.substr(0, 4095));
    return true;
}

bool CDmHttpLoader::OpenAt(const std::string& path, int64_t offset, bool& resume) {
    resume = false;
    if (!SendRequest(path, offset))
        return false;
    // On success CheckStatus either leaves this true or clears it, so it has to start as true.
    resume = true;
    if (!CheckStatus(path, offset, resume))
        return false;
    // The clock and byte count start after the answer was accepted, so the time spent connecting
    // and retrying does not lower the measured speed.
    StartTransfer();
    return true;
}

bool CDmHttpLoader::CheckStatus(const std::string& path, int64_t offset, bool& resume) {
    platform::HINTERNET current = Handle(request);
    uint64_t status = 0;
    // When no status can be read, the answer is taken as a success and its headers are used as
    // they are.
    if (!platform::HttpQueryInfoNumber(current, platform::HTTP_QUERY_STATUS_CODE, status)) {
        TakeHeaders(offset, resume);
        return true;
    }
    // This has to come before the general error test, because a 416 to a resumed download may mean
    // that the local file is already complete. At offset 0 it is an ordinary error.
    if (status == 416 && offset != 0)
        return TakeUnsatisfiable(path, offset, resume);
    if (status / 100 != 2) {
        // A missing or forbidden file stays so: only a time-out, a refused range, a busy
        // server or a server error may pass.
        permanent = status / 100 == 4 && status != 408 && status != 416 && status != 429;
        return SetErrorText(1, StatusText(static_cast<uint32_t>(status)));
    }
    // A request from byte 0 with an upper bound is also answered with 206, so the offset alone
    // does not tell whether a range was asked for.
    if ((offset != 0 || rangeEnd > offset) && status == 206)
        return TakeRange(path, offset, resume);
    if (offset != 0) {
        // The server ignored the range and sends the whole file: the data starts at 0.
        TakeHeaders(0, resume);
        resume = false;
        return true;
    }
    TakeHeaders(offset, resume);
    return true;
}

// Accepts a 206 answer only if its data starts at the requested offset, and otherwise asks again
// from byte 0. An answer without Content-Range is taken to start at the offset.
bool CDmHttpLoader::TakeRange(const std::string& path, int64_t offset, bool& resume) {
    std::string range;
    int64_t first = 0, total = 0;
    if (platform::HttpQueryHeader(Handle(request), "Content-Range", range) &&
        (!ParseContentRange(range, first, total) || first != offset)) {
        // A part that does not start where the local file ends cannot be appended.
        if (!SendRequest(path, 0))
            return false;
        TakeHeaders(0, resume);
        resume = false;
        return true;
    }
    // TakeHeaders must run first, since it sets remoteSize from the part alone. For bytes 1000 to
    // 1999 of a 5000-byte file it gives 1000 + 1000 = 2000, which the total then replaces with
    // 5000. A missing header leaves total at 0 and an unknown size makes it -1; neither replaces
    // anything.
    TakeHeaders(offset, resume);
    // A bounded part tells the whole file's size only in its Content-Range.
    if (rangeEnd > offset && total > 0)
        remoteSize = total;
    return true;
}

bool CDmHttpLoader::TakeUnsatisfiable(const std::string& path, int64_t offset, bool& resume) {
    std::string range;
    int64_t first = 0, total = -1;
    if (platform::HttpQueryHeader(Handle(request), "Content-Range", range) &&
        ParseContentRange(range, first, total) && total == offset) {
        // Nothing is left to send: the local file is the whole remote file.
        TakeHeaders(offset, resume);
        // TakeHeaders added the length of the 416 answer's own body to the offset, so the size is
        // put right here.
        remoteSize = offset;
        // Makes Read report the end of data without touching the request, whose body is not part
        // of the file.
        atEnd = true;
        return true;
    }
    // The local file is longer than the remote one, which therefore changed: start again.
    if (!SendRequest(path, 0))
        return false;
    resume = true;
    // This cannot come back to this method, because CheckStatus calls it only for a nonzero
    // offset. A second 416 therefore ends as an error instead of a loop.
    if (!CheckStatus(path, 0, resume))
        return false;
    resume = false;
    return true;
}

void CDmHttpLoader::TakeHeaders(int64_t offset, bool& resume) {
    platform::HINTERNET current = Handle(request);
    uint64_t length = 0;
    // Content-Length counts only the bytes of this answer, so the skipped part is added: offset
    // 500 and length 500 make 1000. Without that header the size stays at the offset, which is 0
    // for a whole file of unknown length.
    remoteSize = offset;
    if (platform::HttpQueryInfoNumber(current, platform::HTTP_QUERY_CONTENT_LENGTH, length))
        remoteSize = offset + static_cast<int64_t>(length);
    // With neither an offset nor a known length there is nothing to resume from.
    if (remoteSize == 0)
        resume = false;
    std::time_t modified = 0;
    remoteTime = 0;
    if (platform::HttpQueryInfoTime(current, platform::HTTP_QUERY_LAST_MODIFIED, modified))
        remoteTime = modified;
    std::string type;
    // Decided anew for each answer, so a conversion chosen for an earlier request does not carry
    // over to this one.
    convertKoi8 = platform::HttpQueryInfo(current, platform::HTTP_QUERY_CONTENT_TYPE, type) &&
                  platform::ToLowerAscii(type).find("charset=koi8-r") != std::string::npos;
}

bool CDmHttpLoader::QuerySize(const std::string& path, int64_t& size) {
    // The headers alone tell the size; a GET would start sending the whole file.
    const int64_t keptEnd = rangeEnd;
    // The bound is lifted while asking, so that the size is that of the whole file; it is put back
    // on every way out, as the caller's next transfer still needs it.
    rangeEnd = 0;
    bool resume = false;
    const bool asked = SendRequest(path, 0, "HEAD") && CheckStatus(path, 0, resume);
    CloseRequest();
    // Some servers refuse HEAD or leave out the length, which gives a size of 0. The size is then
    // taken from the headers of a normal GET, which is closed before its body is read.
    if (asked && remoteSize > 0) {
        rangeEnd = keptEnd;
        size = remoteSize;
        return true;
    }
    const bool opened = OpenAt(path, 0, resume);
    CloseRequest();
    rangeEnd = keptEnd;
    if (!opened)
        return false;
    // May be 0 even though the method succeeds, when the GET gave no length either.
    size = remoteSize;
    return true;
}

bool CDmHttpLoader::Reopen(const std::string& path, int64_t offset, bool& resume) {
    CloseRequest();
    return OpenAt(path, offset, resume);
}

// Reads the next piece of the body and counts it. A successful call that yields no bytes gives 0,
// the end of data.
long CDmHttpLoader::Read(void* buffer, size_t size) {
    if (atEnd)
        return 0;
    platform::DWORD count = 0;
    if (!platform::InternetReadFile(Handle(request), buffer, static_cast<platform::DWORD>(size),
                                    count)) {
        FailFromInternet();
        return -1;
    }
    bytesRead += count;
    if (convertKoi8) {
        auto* bytes = static_cast<unsigned char*>(buffer);
        for (platform::DWORD i = 0; i < count; ++i) {
            // Each byte is replaced by one byte in place, so the count stays right and a character
            // cannot be split between two reads. Bytes below 0xC0, ASCII among them, pass
            // unchanged.
            if (bytes[i] >= 0xC0)
                bytes[i] = platform::Koi8rToCp1251(bytes[i]);
        }
    }
    return static_cast<long>(count);
}

void CDmHttpLoader::CloseRequest() {
    platform::HINTERNET old;
    {
        // Taking the handle and clearing the field in one locked step means that this method and a
        // simultaneous Close cannot both close the same handle.
        std::lock_guard guard(handles);
        old = request;
        request = nullptr;
    }
    if (old != nullptr)
        platform::InternetCloseHandle(old);
}

// May be called repeatedly, as the destructor does after an explicit Close: later calls find the
// fields empty. The handles are closed outside the lock, the request first and the session it
// depends on last.
bool CDmHttpLoader::Close() {
    platform::HINTERNET all[3];
    {
        std::lock_guard guard(handles);
        closed = true;
        all[0] = request;
        all[1] = connection;
        all[2] = session;
        request = connection = session = nullptr;
    }
    for (platform::HINTERNET handle : all) {
        if (handle != nullptr)
            platform::InternetCloseHandle(handle);
    }
    return true;
}
