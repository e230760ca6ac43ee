/*
 * Runs one HTTP GET at a time over three nested handles: a session, a connection opened from it
 * and a request opened from that. The order of calls is Reset, Open, Connect, SendGet, then Read
 * until it yields 0 bytes. Each new handle goes through Keep into an atomic slot, where Cancel or
 * Stop on another thread can take it out and close it. Failed steps end in Fail, whose stored
 * error number is what FailedToConnect later judges.
 */
#include "prefetch/loaders/http_loader.h"

#include "app/errors/wininet_error_text.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/inet/inet_error.h"

#include <algorithm>

namespace {

// The browser asks for anything; the entry is written as the whole header line.
const std::vector<std::string> kAcceptTypes = {"Accept: */* \r"};

} // namespace

void CHttpLoader::Reset() {
    Close();
    // Clearing the mark lets the loader work again after a Stop. It also wipes a cancel that came
    // just before, so the caller has to test its own stop flag once Reset is done.
    cancelled = false;
    server.clear();
    object.clear();
    rawHeaders.clear();
    contentType.clear();
    contentLength = 0;
    statusCode = 0;
    koi8r = false;
    errorNumber = 0;
    errorText.clear();
}

bool CHttpLoader::Open() {
    // The session outlives a load: it keeps the connections of the loads before, so the
    // next page of the same server needs no new connect.
    if (session.load())
        return true;
    platform::HINTERNET handle =
        platform::InternetOpen({}, platform::INTERNET_OPEN_TYPE_PRECONFIG, {}, {}, 0);
    if (!handle)
        return Fail();
    return Keep(session, handle);
}

bool CHttpLoader::Connect(const std::string& host, int port) {
    server = host;
    platform::HINTERNET handle = platform::InternetConnect(session.load(), host, port, {}, {},
                                                           platform::INTERNET_SERVICE_HTTP, 0, 0);
    if (!handle)
        return Fail();
    return Keep(connection, handle);
}

bool CHttpLoader::SendGet(const std::string& path) {
    object = path;
    const platform::DWORD flags =
        platform::INTERNET_FLAG_KEEP_CONNECTION | platform::INTERNET_FLAG_NO_UI;
    platform::HINTERNET handle = platform::HttpOpenRequest(connection.load(), {}, path, "HTTP/1.0",
                                                           {}, kAcceptTypes, flags, 0);
    if (!handle)
        return Fail();
    if (!Keep(request, handle))
        return false;
    if (!platform::HttpSendRequest(request.load()))
        return Fail();
    // A status such as 404 still returns true, and a header that cannot be read keeps the value
    // Reset gave it. The caller has to ask IsSuccessStatus.
    ReadHead();
    return true;
}

void CHttpLoader::ReadHead() {
    platform::HINTERNET handle = request.load();
    // Keeps at most 4095 characters, one short of kMaxHeaders for a terminating zero: 5000 are cut
    // to 4095, while 4095 stay whole.
    if (platform::HttpQueryInfo(handle, platform::HTTP_QUERY_RAW_HEADERS_CRLF, rawHeaders) &&
        rawHeaders.size() >= kMaxHeaders)
        rawHeaders.resize(kMaxHeaders - 1);
    uint64_t number = 0;
    if (platform::HttpQueryInfoNumber(handle, platform::HTTP_QUERY_STATUS_CODE, number))
        statusCode = static_cast<platform::DWORD>(std::min<uint64_t>(number, 999));
    if (platform::HttpQueryInfoNumber(handle, platform::HTTP_QUERY_CONTENT_LENGTH, number))
        contentLength = number;
    if (platform::HttpQueryInfo(handle, platform::HTTP_QUERY_CONTENT_TYPE, contentType))
        koi8r = platform::ToLowerAscii(contentType).find("charset=koi8-r") != std::string::npos;
}

bool CHttpLoader::Read(char* buffer, platform::DWORD size, platform::DWORD& read) {
    read = 0;
    if (!platform::InternetReadFile(request.load(), buffer, size, read))
        return Fail();
    return true;
}

void CHttpLoader::Close() {
    // The request was opened from the connection, so it is closed first. Slots already empty are
    // skipped, which makes repeated calls harmless.
    CloseSlot(request);
    CloseSlot(connection);
}

void CHttpLoader::CloseAll() {
    Close();
    CloseSlot(session);
}

void CHttpLoader::Cancel() {
    // The mark is set before the slots are emptied, while Keep stores its handle before it reads
    // the mark. So either this thread finds the handle or Keep sees the mark; with the order
    // reversed, a handle could slip between the two and stay open.
    cancelled = true;
    CloseAll();
}

void CHttpLoader::Stop() {
    cancelled = true;
    Close();
}

bool CHttpLoader::FailedToConnect() const {
    return errorNumber == platform::ERROR_INTERNET_CANNOT_CONNECT ||
           errorNumber == platform::ERROR_INTERNET_NAME_NOT_RESOLVED;
}

bool CHttpLoader::Fail() {
    // A call broken by closing its handle can fail with some other code, so the cancel code
    // replaces it before the error is looked up.
    if (cancelled)
        platform::SetLastError(platform::ERROR_INTERNET_OPERATION_CANCELLED);
    platform::DWORD error = 0;
    std::string text;
    if (!WinInetErrorText(error, text))
        error = platform::ERROR_INTERNET_INTERNAL_ERROR;
    errorNumber = error;
    errorText = text;
    return false;
}

bool CHttpLoader::Keep(std::atomic<platform::HINTERNET>& slot, platform::HINTERNET handle) {
    slot.store(handle);
    if (!cancelled)
        return true;
    // Cancel ran while the handle was being opened and did not see it: close it here.
    CloseSlot(slot);
    platform::SetLastError(platform::ERROR_INTERNET_OPERATION_CANCELLED);
    return Fail();
}

void CHttpLoader::CloseSlot(std::atomic<platform::HINTERNET>& slot) {
    // Whoever takes the handle out of the slot closes it: the worker or a cancelling thread,
    // never both.
    if (platform::HINTERNET handle = slot.exchange(nullptr))
        platform::InternetCloseHandle(handle);
}
