/*
 * Carries out one download job on the worker thread and, for a page, extracts its links
 * afterwards. LoadStep drives Download, which checks the URL, opens the temporary file, gets the
 * response head and copies the body in chunks; ParsePage then reads the finished file. A failed
 * step goes through Fail, while a stopped job just returns false and leaves the error kind alone.
 * Only the end of the body sets success to 1.
 */
#include "prefetch/loaders/ie_loader.h"

#include "platform/base/codepage.h"
#include "platform/inet/url/url.h"
#include "prefetch/html/html_parser.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

CIeLoader::~CIeLoader() {
    // The worker uses `http`: it must be gone before the members are.
    StopWorker();
}

void CIeLoader::LoadStep() {
    success = 0;
    try {
        http.Reset();
        Download();
        // The file is closed before ParsePage opens it by name, and the connection is not held
        // during the parse. The same two calls at the end serve the exception path and do nothing
        // the second time.
        CloseTempFile();
        http.Close();
        if (isPage && success && !IsStopRequested())
            ParsePage();
    } catch (...) {
        SetErrorKind(loader_error::Exception);
        success = 0;
    }
    CloseTempFile();
    http.Close();
}

bool CIeLoader::Download() {
    platform::UrlComponents parts;
    std::string objectPath;
    if (!SplitUrl(parts, objectPath))
        return Fail(loader_error::BadUrl);
    if (!CreateTempFile())
        return Fail(loader_error::TempFile);
    if (!http.Open())
        return Fail(loader_error::Transfer);
    // An exit request sets the stop flag before it cancels the transfer, so a cancel wiped by
    // Reset is still noticed here.
    if (IsStopRequested())
        return false;
    if (!Connect(parts, objectPath))
        return false;
    statusCode = http.GetStatusCode();
    // A length beyond 32 bits still counts as too large.
    bytes = static_cast<uint32_t>(
        std::min<uint64_t>(http.GetContentLength(), std::numeric_limits<uint32_t>::max()));
    if (!http.IsSuccessStatus())
        return Fail(loader_error::Transfer);
    // Refused on the announced length alone, before a byte of the body is read.
    if (maxBytes > 0 && static_cast<uint32_t>(maxBytes) < bytes)
        return Fail(loader_error::TooLarge);
    return CopyBody();
}

bool CIeLoader::SplitUrl(platform::UrlComponents& parts, std::string& objectPath) {
    if (!platform::CrackUrl(urlText, parts) || parts.hostName.empty())
        return false;
    // An empty path becomes "/", and the fragment is dropped because it is not sent to a server:
    // path "/a" with extra "?b=1#top" gives "/a?b=1". Without a '#', find returns npos and substr
    // keeps the whole extra part.
    objectPath = parts.urlPath.empty() ? "/" : parts.urlPath;
    objectPath += parts.extraInfo.substr(0, parts.extraInfo.find('#'));
    return parts.hostName.size() < CHttpLoader::kMaxServer &&
           objectPath.size() < CHttpLoader::kMaxObject;
}

bool CIeLoader::Connect(const platform::UrlComponents& parts, const std::string& objectPath) {
    if (!http.Connect(parts.hostName, parts.port))
        return Fail(loader_error::NoConnection);
    if (IsStopRequested())
        return false;
    if (http.SendGet(objectPath))
        return true;
    // The service reaches the server only when the request goes out: a server that cannot
    // be reached shows here, and is reported as such.
    if (http.WasCancelled())
        return false;
    return Fail(http.FailedToConnect() ? loader_error::NoConnection : loader_error::Transfer);
}

bool CIeLoader::CopyBody() {
    std::vector<char> buffer(kChunkSize);
    while (!IsStopRequested()) {
        platform::DWORD read = 0;
        // Stopping a job closes the request under a blocked read, so a failure after a stop
        // request is not a transfer error.
        if (!http.Read(buffer.data(), kChunkSize, read))
            return IsStopRequested() ? false : Fail(loader_error::Transfer);
        if (read == 0) {
            success = 1;
            return true;
        }
        // Both code pages use one byte per character, so a chunk can be converted in place
        // wherever it was cut.
        if (http.IsKoi8r())
            platform::Koi8rToCp1251(buffer.data(), read);
        if (!WriteTempFile(buffer.data(), read))
            return Fail(loader_error::TempFile);
        // With 4096 bytes at most per 20 ms pause, a download stays below about 200 KB per second.
        platform::Sleep(kChunkPauseMs);
    }
    return false;
}

void CIeLoader::ParsePage() {
    CHtmlParser parser;
    if (parser.Parse(tempPath, urlText, title, links, images, frames)) {
        nextPages = parser.GetNextPages();
        return;
    }
    // A page that cannot be parsed counts as a failed job, although its download was complete.
    success = 0;
    SetErrorKind(loader_error::Parse);
}

bool CIeLoader::Fail(uint32_t kind) {
    success = 0;
    SetErrorKind(kind);
    return false;
}
