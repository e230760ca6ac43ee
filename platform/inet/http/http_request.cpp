#include "platform/inet/http/http_request.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/inet/cache/cache_policy.h"
#include "platform/inet/curl/curl_error.h"
#include "platform/inet/inet_error.h"
#include "platform/inet/internet.h"
#include "platform/inet/internet_connection.h"
#include "platform/inet/internet_session.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <curl/curl.h>
#include <limits>

namespace platform {
namespace {

constexpr long kMaxRedirects = 10;

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

bool IsToken(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("!#$%&'*+-.^_`|~", c))
            return false;
    }
    return true;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos ||
           text.find('\0') != std::string_view::npos;
}

// Splits "A: 1\r\nB: 2\n" into well-formed "Name: value" lines; false for any other line.
bool SplitHeaderLines(const std::string& text, std::vector<std::string>& lines) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line(text.data() + pos,
                              (end == std::string::npos ? text.size() : end) - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)) ||
            HasLineBreak(line))
            return false;
        lines.push_back(std::string(line.substr(0, colon)) + ": " +
                        std::string(TrimSpaces(line.substr(colon + 1))));
    }
    return true;
}

std::string HeaderName(const std::string& line) {
    return line.substr(0, line.find(':'));
}

// Request headers of the caller's own that make the answer something other than the
// stored response of the URL.
bool TakesOverTheCache(const std::string& name) {
    for (const char* header : {"Range", "If-Range", "If-Match", "If-None-Match",
                               "If-Modified-Since", "If-Unmodified-Since", "Authorization"}) {
        if (EqualsNoCase(name, header))
            return true;
    }
    return false;
}

// The value of the caller's header `name`, lower case; empty when it added none.
std::string CallerHeader(const std::vector<std::string>& lines, std::string_view name) {
    for (const std::string& line : lines) {
        if (EqualsNoCase(HeaderName(line), name))
            return ToLowerAscii(line.substr(line.find(':') + 1));
    }
    return {};
}

bool IsSecure(const InternetConnection& connection, DWORD flags) {
    return (flags & INTERNET_FLAG_SECURE) || connection.Port() == INTERNET_DEFAULT_HTTPS_PORT;
}

} // namespace

HttpRequest::HttpRequest(std::shared_ptr<const InternetConnection> connection, std::string verb,
                         std::string objectPath, std::string version, DWORD flags)
    : InternetObject(Kind::Request), connection_(std::move(connection)),
      verb_(verb.empty() ? "GET" : std::move(verb)), version_(std::move(version)), flags_(flags),
      slot_(connection_->Session().Pool().Take(connection_->Origin(IsSecure(*connection_, flags)))),
      transfer_(slot_->transfer), body_(slot_->body) {
    if (objectPath.empty() || objectPath.front() != '/')
        objectPath.insert(0, "/");
    url_ = connection_->Origin(IsSecure(*connection_, flags)) + EscapeTarget(objectPath);
    // Room for a full buffer and one more piece from the network; kept with the slot.
    body_.reserve(kBufferCapacity + kReceivePiece);
}

HttpRequest::~HttpRequest() {
    DropWriter();
    // Some servers send a body after the head of a HEAD reply. The next request on that
    // connection would take those bytes for its own reply, so the connection closes with
    // the request unless the reply announced that no body follows.
    if (verb_ == "HEAD" && !AnnouncesNoBody())
        slot_.reset();
    // The handles forget this request's header list and callbacks before the list goes.
    connection_->Session().Pool().Give(std::move(slot_));
    if (headerList_)
        curl_slist_free_all(headerList_);
}

std::string HttpRequest::EscapeTarget(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string target;
    for (unsigned char c : path) {
        if (c == '#')
            break;
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
            target += '%';
            target += hex[c >> 4];
            target += hex[c & 15];
        } else {
            target += static_cast<char>(c);
        }
    }
    return target;
}

std::string HttpRequest::CleanAcceptType(const std::string& type) {
    std::string_view value = TrimSpaces(type);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
        value = TrimSpaces(value.substr(0, value.size() - 1));
    if (StartsWithNoCase(value, "Accept:"))
        value = TrimSpaces(value.substr(7));
    return HasLineBreak(value) ? std::string() : std::string(value);
}

bool HttpRequest::AddHeaders(const std::string& headers, DWORD modifiers) {
    std::lock_guard guard(useLock_);
    if (sent_)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    std::vector<std::string> lines;
    if (!SplitHeaderLines(headers, lines))
        return Fail(ERROR_INTERNET_INCORRECT_FORMAT);
    for (const std::string& line : lines) {
        auto same = [&](const std::string& other) {
            return EqualsNoCase(HeaderName(other), HeaderName(line));
        };
        auto existing = std::find_if(headers_.begin(), headers_.end(), same);
        if (existing != headers_.end() && (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW))
            return Fail(ERROR_HTTP_HEADER_ALREADY_EXISTS);
        if (existing != headers_.end() && (modifiers & HTTP_ADDREQ_FLAG_REPLACE))
            *existing = line;
        else
            headers_.push_back(line);
    }
    return true;
}

bool HttpRequest::SetReferrer(const std::string& referrer) {
    if (HasLineBreak(referrer))
        return Fail(ERROR_INTERNET_INCORRECT_FORMAT);
    referrer_ = referrer;
    return true;
}

bool HttpRequest::SetAcceptTypes(const std::vector<std::string>& types) {
    accept_.clear();
    for (const std::string& type : types) {
        std::string value = CleanAcceptType(type);
        if (value.empty())
            continue;
        accept_ += accept_.empty() ? value : ", " + value;
    }
    return true;
}

bool HttpRequest::Configure() {
    CURL* easy = transfer_.Easy();
    connection_->Configure(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION,
                     (flags_ & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Larger receive pieces: fewer trips through the transfer loop per megabyte.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kReceivePiece));
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     version_ == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    if (verb_ == "HEAD")
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (verb_ != "GET")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    if (!referrer_.empty())
        curl_easy_setopt(easy, CURLOPT_REFERER, referrer_.c_str());
    if (!accept_.empty())
        headerList_ = curl_slist_append(headerList_, ("Accept: " + accept_).c_str());
    for (const std::string& line : headers_)
        headerList_ = curl_slist_append(headerList_, line.c_str());
    for (const std::string& line : cacheHeaders_)
        headerList_ = curl_slist_append(headerList_, line.c_str());
    // An HTTP/1.0 server closes the connection after its reply unless asked to keep it.
    bool namesConnection = std::any_of(headers_.begin(), headers_.end(), [](const auto& line) {
        return EqualsNoCase(HeaderName(line), "Connection");
    });
    if (version_ == "HTTP/1.0" && (flags_ & INTERNET_FLAG_KEEP_CONNECTION) && !namesConnection)
        headerList_ = curl_slist_append(headerList_, "Connection: keep-alive");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    return true;
}

bool HttpRequest::Send(const std::string& extraHeaders) {
    if (!extraHeaders.empty() && !AddHeaders(extraHeaders, HTTP_ADDREQ_FLAG_ADD))
        return false;
    std::lock_guard guard(useLock_);
    if (sent_)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (!IsToken(verb_))
        return Fail(ERROR_INTERNET_INVALID_OPERATION);
    if (!transfer_.Valid())
        return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    sent_ = true;
    if (ConsultCache())
        return true;
    if (!Exchange())
        return false;
    if (cacheUse_ == CacheUse::Revalidate && head_.StatusCode() == 304)
        return UseRevalidated();
    if (cacheUse_ == CacheUse::Revalidate)
        storedEntry_ = {}; // replaced by the new response
    if (cacheUse_ == CacheUse::Resume && !TakeResumed()) {
        // The server would not give the rest: the whole body is asked for anew.
        RestartPlain();
        if (!Exchange())
            return false;
    }
    StartCaching();
    return true;
}

bool HttpRequest::Exchange() {
    Configure();
    if (!transfer_.Drive([this] { return headReady_ || callbackError_ != 0; }))
        return false;
    if (callbackError_)
        return Fail(callbackError_);
    if (!headReady_)
        return FailFromTransfer();
    return true;
}

bool HttpRequest::ReadsCache() const {
    // A caller that follows no redirect wants the server's own answer to this very URL; the
    // cache keeps a redirected request's final response under the URL asked for.
    const DWORD bypass =
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (verb_ != "GET" || (flags_ & bypass) || connection_->HasLogin())
        return false;
    if (CallerHeader(headers_, "Cache-Control").find("no-store") != std::string::npos)
        return false;
    return std::none_of(headers_.begin(), headers_.end(), [](const std::string& line) {
        return TakesOverTheCache(HeaderName(line));
    });
}

bool HttpRequest::ForcesRevalidation() const {
    if (flags_ & INTERNET_FLAG_RESYNCHRONIZE)
        return true;
    std::string value;
    const std::string control = CallerHeader(headers_, "Cache-Control");
    return CachePolicy::FindDirective(control, "no-cache", value) ||
           (CachePolicy::FindDirective(control, "max-age", value) && value == "0") ||
           CallerHeader(headers_, "Pragma").find("no-cache") != std::string::npos;
}

bool HttpRequest::ConsultCache() {
    if (!ReadsCache())
        return false;
    cache_ = UrlCache::Shared();
    UrlCacheEntry entry;
    HttpResponseHeaders stored;
    bool partial = false;
    if (!cache_->LookupWholeOrPartial(url_, entry, partial) || !stored.Parse(entry.headers))
        return false;
    if (!partial) {
        if (!ForcesRevalidation() && CachePolicy::IsFresh(stored, entry.stored, Now()))
            return ServeStored(entry.headers, std::move(entry.body));
        std::string conditions = CachePolicy::ConditionalHeaders(stored);
        if (!conditions.empty() && SplitHeaderLines(conditions, cacheHeaders_)) {
            cacheUse_ = CacheUse::Revalidate;
            storedEntry_ = std::move(entry);
        }
        return false;
    }
    if (entry.body.empty() || !CachePolicy::IsResumable(stored))
        return false;
    cacheHeaders_ = {"Range: bytes=" + std::to_string(entry.body.size()) + "-",
                     "If-Range: " + CachePolicy::RangeValidator(stored)};
    cacheUse_ = CacheUse::Resume;
    storedEntry_ = std::move(entry);
    return false;
}

bool HttpRequest::ServeStored(const std::string& headers, std::string body) {
    head_.Clear();
    if (!head_.Parse(headers))
        return false;
    body_ = std::move(body);
    bodyRead_ = 0;
    headReady_ = true;
    fromCache_ = true;
    return true;
}

bool HttpRequest::UseRevalidated() {
    HttpResponseHeaders stored;
    stored.Parse(storedEntry_.headers);
    const std::string merged = CachePolicy::MergeNotModified(stored, head_);
    // The 304 has no body: its exchange ends here, and the connection can carry the next.
    transfer_.Drive([] { return false; });
    HttpResponseHeaders updated;
    if (!(flags_ & INTERNET_FLAG_NO_CACHE_WRITE) && updated.Parse(merged) &&
        CachePolicy::MayStore(updated))
        cache_->Store(url_, merged, storedEntry_.body);
    if (!ServeStored(merged, std::move(storedEntry_.body)))
        return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    return true;
}

bool HttpRequest::TakeResumed() {
    const uint64_t have = storedEntry_.body.size();
    HttpResponseHeaders stored;
    std::string range;
    std::string length;
    uint64_t first = 0;
    uint64_t last = 0;
    int64_t total = 0;
    unsigned long long announced = 0;
    if (head_.StatusCode() == 200) {
        // The file changed, or the server sends it whole: that is the answer.
        cache_->Remove(UrlCache::PartialKey(url_));
        cacheUse_ = CacheUse::None;
        return true;
    }
    const bool continues = head_.StatusCode() == 206 && head_.Find("Content-Range", range) &&
                           CachePolicy::ParseContentRange(range, first, last, total) &&
                           first == have &&
                           (total < 0 || last + 1 == static_cast<uint64_t>(total)) &&
                           stored.Parse(storedEntry_.headers) &&
                           (!stored.Find("Content-Length", length) ||
                            !HttpResponseHeaders::ParseNumber(length, announced) || total < 0 ||
                            announced == static_cast<uint64_t>(total));
    if (!continues) {
        cache_->Remove(UrlCache::PartialKey(url_));
        return false;
    }
    head_ = std::move(stored);
    body_.insert(bodyRead_, storedEntry_.body);
    storedEntry_.body.clear();
    return true;
}

void HttpRequest::RestartPlain() {
    transfer_.Reset();
    if (headerList_)
        curl_slist_free_all(headerList_);
    headerList_ = nullptr;
    head_.Clear();
    headReady_ = false;
    callbackError_ = 0;
    body_.clear();
    bodyRead_ = 0;
    paused_ = false;
    cacheHeaders_.clear();
    cacheUse_ = CacheUse::None;
}

void HttpRequest::StartCaching() {
    int code = head_.StatusCode();
    if (verb_ != "GET" || code < 200 || code > 299 || code == 206 ||
        (flags_ & INTERNET_FLAG_NO_CACHE_WRITE) || !CachePolicy::MayStore(head_))
        return;
    cache_ = UrlCache::Shared();
    // A body announced as too large for the cache is not written at all.
    std::string length;
    unsigned long long announced = 0;
    if (head_.Find("Content-Length", length) &&
        HttpResponseHeaders::ParseNumber(length, announced) && announced > cache_->MaxEntrySize())
        return;
    if (!cacheWriter_.Begin(cache_, url_, head_.RawCrlf()))
        return;
    resumable_ = CachePolicy::IsResumable(head_);
    // Bytes that arrived together with the head (after a resume, the stored bytes first).
    cacheWriter_.Append(body_.data() + bodyRead_, Buffered());
}

void HttpRequest::DropWriter() {
    if (resumable_ && cacheWriter_.Active())
        cacheWriter_.KeepPartial();
    else
        cacheWriter_.Abandon();
}

bool HttpRequest::FailFromTransfer() {
    if (callbackError_)
        return Fail(callbackError_);
    DWORD error = InternetErrorFromCurl(transfer_.Result());
    return Fail(error ? error : ERROR_HTTP_INVALID_SERVER_RESPONSE);
}

bool HttpRequest::AnnouncesNoBody() const {
    if (!head_.IsComplete())
        return false;
    const int code = head_.StatusCode();
    if (code < 200 || code == 204 || code == 304)
        return true;
    std::string value;
    unsigned long long length = 0;
    return !head_.Find("Transfer-Encoding", value) && head_.Find("Content-Length", value) &&
           HttpResponseHeaders::ParseNumber(value, length) && length == 0;
}

bool HttpRequest::IsFinalHead() const {
    int code = head_.StatusCode();
    if (code < 200)
        return false;
    std::string location;
    bool followed = !(flags_ & INTERNET_FLAG_NO_AUTO_REDIRECT) && code >= 300 && code < 400 &&
                    code != 304 && head_.Find("Location", location);
    return !followed;
}

size_t HttpRequest::OnHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<HttpRequest*>(self)->TakeHeader(data, size * count);
}

size_t HttpRequest::OnBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<HttpRequest*>(self)->TakeBody(data, size * count);
}

size_t HttpRequest::TakeHeader(const char* data, size_t size) {
    transfer_.Touch();
    if (!head_.AddLine(std::string_view(data, size))) {
        callbackError_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
        return 0;
    }
    if (head_.IsComplete() && IsFinalHead()) {
        if (!HasUsableLength()) {
            callbackError_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
            return 0;
        }
        headReady_ = true;
    }
    return size;
}

// A Content-Length that is no number of bytes a file can hold (one past 2^63 - 1, say)
// breaks the reply: the transfer layer would read such a body until the connection closes
// and call that complete.
bool HttpRequest::HasUsableLength() const {
    std::string value;
    if (!head_.Find("Content-Length", value))
        return true;
    unsigned long long length = 0;
    return HttpResponseHeaders::ParseNumber(value, length) &&
           length <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max());
}

size_t HttpRequest::TakeBody(const char* data, size_t size) {
    transfer_.Touch();
    if (!head_.IsComplete()) {
        callbackError_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
        return 0;
    }
    headReady_ = true;
    if (Buffered() >= kBufferCapacity) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (bodyRead_ > 0 && bodyRead_ == body_.size()) {
        body_.clear();
        bodyRead_ = 0;
    }
    body_.append(data, size);
    cacheWriter_.Append(data, size);
    return size;
}

bool HttpRequest::Query(DWORD level, const std::string& name, std::string& value) {
    std::lock_guard guard(useLock_);
    if (!headReady_)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    switch (level & ~HTTP_QUERY_MODIFIER_FLAGS_MASK) {
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        value = head_.RawCrlf();
        return true;
    case HTTP_QUERY_STATUS_CODE:
        value = std::to_string(head_.StatusCode());
        return true;
    case HTTP_QUERY_STATUS_TEXT:
        value = head_.StatusText();
        return true;
    case HTTP_QUERY_CONTENT_TYPE:
        return head_.Find("Content-Type", value) || Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    case HTTP_QUERY_CONTENT_LENGTH:
        return head_.Find("Content-Length", value) || Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    case HTTP_QUERY_LAST_MODIFIED:
        return head_.Find("Last-Modified", value) || Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    case HTTP_QUERY_LOCATION:
        return head_.Find("Location", value) || Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    case HTTP_QUERY_CUSTOM:
        return head_.Find(name, value) || Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    default:
        return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    }
}

bool HttpRequest::Read(void* buffer, DWORD size, DWORD& read) {
    read = 0;
    std::lock_guard guard(useLock_);
    if (!headReady_)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (fromCache_) {
        read = static_cast<DWORD>(std::min<size_t>(size, Buffered()));
        std::memcpy(buffer, body_.data() + bodyRead_, read);
        bodyRead_ += read;
        return true;
    }
    if (Buffered() == 0 && paused_) {
        paused_ = false;
        transfer_.Unpause();
    }
    if (Buffered() == 0 && !transfer_.Done() &&
        !transfer_.Drive([this] { return Buffered() > 0 || callbackError_ != 0; })) {
        DropWriter();
        return false;
    }
    if (Buffered() > 0) {
        read = static_cast<DWORD>(std::min<size_t>(size, Buffered()));
        std::memcpy(buffer, body_.data() + bodyRead_, read);
        bodyRead_ += read;
        return true;
    }
    if (callbackError_ || transfer_.Result() != CURLE_OK) {
        DropWriter();
        return FailFromTransfer();
    }
    // The whole response takes the place of the partial one it completes.
    if (cacheWriter_.Active())
        cacheWriter_.Commit();
    return true;
}

} // namespace platform
