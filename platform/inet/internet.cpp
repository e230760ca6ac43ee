#include "platform/inet/internet.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/inet/ftp/ftp_connection.h"
#include "platform/inet/ftp/ftp_find.h"
#include "platform/inet/ftp/ftp_list_parser.h"
#include "platform/inet/handle_table.h"
#include "platform/inet/http/http_headers.h"
#include "platform/inet/http/http_request.h"
#include "platform/inet/inet_error.h"
#include "platform/inet/internet_session.h"
#include "platform/inet/last_response.h"
#include "platform/inet/url/url.h"

namespace platform {
namespace {

using Kind = InternetObject::Kind;

HINTERNET Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// The host later becomes part of a URL, so characters that would end it or change its role are
// refused: in "a@b" the "a" would turn into a login. A colon is allowed because IPv6 addresses
// contain it.
bool HostIsValid(const std::string& host) {
    if (host.empty() || host.size() > 255)
        return false;
    for (char c : host) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters: 0xC3 would be -61 instead of 195.
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '?' || c == '#' ||
            c == '\\' || c == 0x7F)
            return false;
    }
    return true;
}

// Three spellings select everything. Any other pattern must equal the whole name, case included.
bool MatchesPattern(const std::string& pattern, const std::string& name) {
    if (pattern.empty() || pattern == "*" || pattern == "*.*")
        return true;
    return pattern == name;
}

} // namespace

HINTERNET InternetOpen(const std::string& agent, DWORD accessType, const std::string& proxy,
                       const std::string& proxyBypass, DWORD /*flags*/) {
    RegisterInternetErrorTexts();
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
        accessType != INTERNET_OPEN_TYPE_PROXY)
        return Fail(ERROR_INVALID_PARAMETER);
    // Only the PROXY type needs a proxy name; the bypass list may stay empty.
    if (accessType == INTERNET_OPEN_TYPE_PROXY && proxy.empty())
        return Fail(ERROR_INVALID_PARAMETER);
    auto session = std::make_shared<InternetSession>(agent, accessType, proxy, proxyBypass);
    // The null parent makes the session the root of its handle tree.
    return HandleTable::Instance().Add(std::move(session), nullptr);
}

HINTERNET InternetConnect(HINTERNET sessionHandle, const std::string& host, int port,
                          const std::string& user, const std::string& password, DWORD service,
                          DWORD /*flags*/, uintptr_t /*context*/) {
    RegisterInternetErrorTexts();
    auto session = HandleTable::Instance().Get<InternetSession>(sessionHandle, Kind::Session);
    if (!session)
        return nullptr;
    if (!HostIsValid(host))
        return Fail(ERROR_INTERNET_INVALID_URL);
    // Port 0 passes because it asks for the default: 80 for HTTP, 21 for FTP.
    if (port < 0 || port > 65535)
        return Fail(ERROR_INVALID_PARAMETER);
    if (service == INTERNET_SERVICE_HTTP) {
        // Nothing is sent here, so a valid HTTP handle does not show that the server exists.
        int usePort = port ? port : INTERNET_DEFAULT_HTTP_PORT;
        auto connection =
            std::make_shared<InternetConnection>(session, host, usePort, user, password, service);
        return HandleTable::Instance().Add(std::move(connection), sessionHandle);
    }
    if (service != INTERNET_SERVICE_FTP)
        return Fail(ERROR_INTERNET_INVALID_OPERATION);
    int usePort = port ? port : INTERNET_DEFAULT_FTP_PORT;
    auto connection =
        std::make_shared<FtpConnection>(session, host, usePort, user, password, service);
    // The connection enters the table before the login, so closing the session from another thread
    // can reach a login that is still waiting. It is not moved, because the next line still uses
    // it.
    HINTERNET handle = HandleTable::Instance().Add(connection, sessionHandle);
    if (connection->Client().CheckLogin())
        return handle;
    // Read before Close, which may overwrite it; Fail then puts it back.
    DWORD error = GetLastError();
    HandleTable::Instance().Close(handle);
    return Fail(error);
}

HINTERNET HttpOpenRequest(HINTERNET connectionHandle, const std::string& verb,
                          const std::string& objectPath, const std::string& version,
                          const std::string& referrer, const std::vector<std::string>& acceptTypes,
                          DWORD flags, uintptr_t /*context*/) {
    auto connection =
        HandleTable::Instance().Get<InternetConnection>(connectionHandle, Kind::Connection);
    if (!connection)
        return nullptr;
    // HTTP and FTP connections share Kind::Connection, so the lookup alone cannot tell them apart.
    if (connection->Service() != INTERNET_SERVICE_HTTP)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (!version.empty() && version != "HTTP/1.0" && version != "HTTP/1.1")
        return Fail(ERROR_INVALID_PARAMETER);
    auto request = std::make_shared<HttpRequest>(connection, verb, objectPath, version, flags);
    // The request is not in the table yet, so returning here is enough to destroy it. The last
    // error stays as the failing setter left it.
    if (!request->SetReferrer(referrer) || !request->SetAcceptTypes(acceptTypes))
        return nullptr;
    return HandleTable::Instance().Add(std::move(request), connectionHandle);
}

bool HttpAddRequestHeaders(HINTERNET handle, const std::string& headers, DWORD modifiers) {
    auto request = HandleTable::Instance().Get<HttpRequest>(handle, Kind::Request);
    return request && request->AddHeaders(headers, modifiers);
}

bool HttpSendRequest(HINTERNET handle, const std::string& headers) {
    // Cleared even before the handle is checked, so the reply to an earlier call cannot be taken
    // for the answer to this one.
    LastResponse::Clear();
    auto request = HandleTable::Instance().Get<HttpRequest>(handle, Kind::Request);
    return request && request->Send(headers);
}

bool HttpQueryInfo(HINTERNET handle, DWORD level, std::string& value) {
    auto request = HandleTable::Instance().Get<HttpRequest>(handle, Kind::Request);
    return request && request->Query(level, {}, value);
}

bool HttpQueryInfoNumber(HINTERNET handle, DWORD level, uint64_t& value) {
    std::string text;
    if (!HttpQueryInfo(handle, level, text))
        return false;
    // A local of the parser's own type is needed because uint64_t may be a different type, such as
    // unsigned long. It also leaves `value` unchanged on failure.
    unsigned long long number = 0;
    if (!HttpResponseHeaders::ParseNumber(text, number)) {
        SetLastError(ERROR_HTTP_INVALID_HEADER);
        return false;
    }
    value = number;
    return true;
}

bool HttpQueryInfoTime(HINTERNET handle, DWORD level, std::time_t& value) {
    std::string text;
    if (!HttpQueryInfo(handle, level, text))
        return false;
    // The parser writes straight into `value`, so do not rely on its content after a failure.
    if (!HttpResponseHeaders::ParseHttpDate(text, value)) {
        SetLastError(ERROR_HTTP_INVALID_HEADER);
        return false;
    }
    return true;
}

bool HttpQueryHeader(HINTERNET handle, const std::string& name, std::string& value) {
    auto request = HandleTable::Instance().Get<HttpRequest>(handle, Kind::Request);
    return request && request->Query(HTTP_QUERY_CUSTOM, name, value);
}

HINTERNET InternetOpenUrl(HINTERNET sessionHandle, const std::string& url,
                          const std::string& headers, DWORD flags, uintptr_t /*context*/) {
    RegisterInternetErrorTexts();
    // Checked before the URL, so a bad handle is reported as such even when the URL is bad too.
    if (!HandleTable::Instance().Find(sessionHandle, Kind::Session))
        return nullptr;
    UrlComponents parts;
    // If the last error is 0 after a failed parse, a general URL error takes its place, so the
    // failure does not read as success.
    if (!CrackUrl(url, parts))
        return Fail(GetLastError() ? GetLastError() : ERROR_INTERNET_INVALID_URL);
    if (parts.scheme != INTERNET_SCHEME_HTTP && parts.scheme != INTERNET_SCHEME_HTTPS)
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    HINTERNET connection = InternetConnect(sessionHandle, parts.hostName, parts.port,
                                           parts.userName, parts.password, INTERNET_SERVICE_HTTP);
    if (!connection)
        return nullptr;
    // TLS follows the scheme and not the port, so https on port 8443 is secured as well.
    if (parts.scheme == INTERNET_SCHEME_HTTPS)
        flags |= INTERNET_FLAG_SECURE;
    auto owner = HandleTable::Instance().Get<InternetConnection>(connection, Kind::Connection);
    // The query goes out with the path: "/a" and "?b=1" are sent as "/a?b=1".
    auto request = std::make_shared<HttpRequest>(owner, "GET", parts.urlPath + parts.extraInfo,
                                                 "HTTP/1.1", flags);
    // The caller never sees the connection handle; the last argument ties it to the request, so
    // closing the request closes both. Adding the request before Send lets another thread cancel
    // the wait by closing the session.
    HINTERNET handle = HandleTable::Instance().Add(request, connection, true);
    if (request->Send(headers))
        return handle;
    DWORD error = GetLastError();
    HandleTable::Instance().Close(handle);
    return Fail(error);
}

bool FtpListDirectory(HINTERNET sessionHandle, const std::string& url,
                      std::vector<FindData>& entries) {
    entries.clear();
    UrlComponents parts;
    if (!CrackUrl(url, parts))
        return false;
    if (parts.scheme != INTERNET_SCHEME_FTP) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    HINTERNET connection = InternetConnect(sessionHandle, parts.hostName, parts.port,
                                           parts.userName, parts.password, INTERNET_SERVICE_FTP);
    if (!connection)
        return false;
    // A URL without a path lists "/".
    bool listed = FtpSetCurrentDirectory(connection, parts.urlPath.empty() ? "/" : parts.urlPath);
    FindData entry;
    HINTERNET find = listed ? FtpFindFirstFile(connection, "", entry) : nullptr;
    if (find) {
        // The first entry came with the find handle, so it is stored before the next is asked for.
        do {
            entries.push_back(entry);
        } while (InternetFindNextFile(find, entry));
    } else if (listed && GetLastError() != ERROR_NO_MORE_ITEMS) {
        // ERROR_NO_MORE_ITEMS from the first call means an empty directory, which counts as
        // success with an empty list.
        listed = false;
    }
    DWORD error = GetLastError();
    // Closes the find handle too, since it was opened through this connection.
    InternetCloseHandle(connection);
    SetLastError(listed ? ERROR_SUCCESS : error);
    return listed;
}

bool InternetReadFile(HINTERNET handle, void* buffer, DWORD size, DWORD& read) {
    // Set before any check, so each early failure reports 0 bytes.
    read = 0;
    auto request = HandleTable::Instance().Get<HttpRequest>(handle, Kind::Request);
    if (!request)
        return false;
    if (!buffer && size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return request->Read(buffer, size, read);
}

bool InternetCloseHandle(HINTERNET handle) {
    return HandleTable::Instance().Close(handle);
}

bool FtpSetCurrentDirectory(HINTERNET handle, const std::string& directory) {
    auto connection = HandleTable::Instance().Get<InternetConnection>(handle, Kind::Connection);
    if (!connection)
        return false;
    if (connection->Service() != INTERNET_SERVICE_FTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return false;
    }
    // The cast holds because InternetConnect creates connections for the FTP service as
    // FtpConnection only; keep that pairing.
    auto ftp = std::static_pointer_cast<FtpConnection>(connection);
    std::string target = FtpClient::ResolveDirectory(ftp->CurrentDirectory(), directory);
    // The new directory is stored only after the server accepts it, so a failed change leaves the
    // old one in force.
    if (!ftp->Client().CheckDirectory(target))
        return false;
    ftp->SetCurrentDirectory(target);
    return true;
}

bool FtpGetCurrentDirectory(HINTERNET handle, std::string& directory) {
    auto connection = HandleTable::Instance().Get<InternetConnection>(handle, Kind::Connection);
    if (!connection)
        return false;
    directory = connection->CurrentDirectory();
    return true;
}

HINTERNET FtpFindFirstFile(HINTERNET handle, const std::string& pattern, FindData& data,
                           DWORD /*flags*/, uintptr_t /*context*/) {
    auto connection = HandleTable::Instance().Get<InternetConnection>(handle, Kind::Connection);
    if (!connection)
        return nullptr;
    if (connection->Service() != INTERNET_SERVICE_FTP)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    auto ftp = std::static_pointer_cast<FtpConnection>(connection);
    std::string listing;
    if (!ftp->Client().List(ftp->CurrentDirectory(), listing))
        return nullptr;
    std::vector<FindData> entries;
    // The whole listing is fetched and filtered now; InternetFindNextFile then walks this snapshot
    // and does not see later changes on the server.
    for (FindData& entry : FtpListParser(Now()).ParseListing(listing)) {
        if (MatchesPattern(pattern, entry.fileName))
            entries.push_back(std::move(entry));
    }
    auto find = std::make_shared<FtpFind>(std::move(entries));
    // Taking the first entry before a handle exists means an empty result leaves nothing to close.
    if (!find->Next(data))
        return Fail(ERROR_NO_MORE_ITEMS);
    return HandleTable::Instance().Add(std::move(find), handle);
}

bool InternetFindNextFile(HINTERNET handle, FindData& data) {
    auto find = HandleTable::Instance().Get<FtpFind>(handle, Kind::Find);
    if (!find)
        return false;
    if (find->Next(data))
        return true;
    SetLastError(ERROR_NO_MORE_ITEMS);
    return false;
}

bool InternetGetLastResponseInfo(DWORD& error, std::string& text) {
    return LastResponse::Get(error, text);
}

} // namespace platform
