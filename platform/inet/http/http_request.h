#pragma once

#include "platform/inet/cache/cache_writer.h"
#include "platform/inet/cache/url_cache.h"
#include "platform/inet/curl/curl_transfer.h"
#include "platform/inet/http/http_headers.h"
#include "platform/inet/http/transfer_pool.h"
#include "platform/inet/internet_object.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct curl_slist;

namespace platform {

class InternetConnection;

/// One HTTP request: set up, sent, its head queried and its body pulled piece by piece.
/// The body arrives into a bounded buffer; when the buffer is full the transfer pauses
/// until the caller reads, so a slow reader never makes memory grow. The transfer handles
/// and the buffer come from the session's pool and go back to it when the request is
/// closed, so the next request to the server reuses the connection (not after a HEAD whose
/// reply announced a body: a server may send it anyway).
class HttpRequest : public InternetObject {
  public:
    /// Most body bytes held between the network and the reader.
    static constexpr size_t kBufferCapacity = 256 * 1024;
    /// Most bytes libcurl hands over at once.
    static constexpr size_t kReceivePiece = 128 * 1024;

    HttpRequest(std::shared_ptr<const InternetConnection> connection, std::string verb,
                std::string objectPath, std::string version, DWORD flags);
    ~HttpRequest() override;

    /// False with ERROR_INTERNET_INCORRECT_FORMAT for a malformed line.
    bool AddHeaders(const std::string& headers, DWORD modifiers);
    bool SetReferrer(const std::string& referrer);
    bool SetAcceptTypes(const std::vector<std::string>& types);

    bool Send(const std::string& extraHeaders);
    bool Query(DWORD level, const std::string& name, std::string& value);
    bool Read(void* buffer, DWORD size, DWORD& read);

    /// The absolute URL the request goes to.
    const std::string& Url() const { return url_; }

    void Abort() override { transfer_.Abort(); }

    /// Request targets as sent: bytes that may not appear in one are %-escaped, and a
    /// fragment is cut off.
    static std::string EscapeTarget(const std::string& path);
    /// Reduces an accept type given as a whole header line ("Accept: */* \r") to its value.
    static std::string CleanAcceptType(const std::string& type);

  private:
    /// How the cache takes part in this request.
    enum class CacheUse {
        None,       ///< the server answers as it would without a cache
        Revalidate, ///< a stale stored response, asked about with its validators
        Resume,     ///< a partial body, completed with a range request
    };

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    size_t TakeHeader(const char* data, size_t size);
    size_t TakeBody(const char* data, size_t size);
    bool IsFinalHead() const;
    /// Whether the reply's head says that no body follows it (an empty length, or a status
    /// that never has one).
    bool AnnouncesNoBody() const;
    bool HasUsableLength() const;
    bool Configure();
    bool FailFromTransfer();
    void StartCaching();
    /// Sends the request and waits for the final response head.
    bool Exchange();
    /// The cache may answer this request (a plain GET the caller left to the cache).
    bool ReadsCache() const;
    /// The caller asked to check a stored response with the server even when it is fresh.
    bool ForcesRevalidation() const;
    /// Serves a fresh stored response, or prepares the validators or the range that the
    /// request carries; true when the request is answered from the cache.
    bool ConsultCache();
    /// Answers from `headers` and `body` as if they had just arrived.
    bool ServeStored(const std::string& headers, std::string body);
    /// A 304 to the validators: the stored response, brought up to date, is the answer.
    bool UseRevalidated();
    /// The answer to a range request: true when it continues the partial body, which the
    /// caller then reads first, under the head of the response it belongs to.
    bool TakeResumed();
    /// Forgets the refused range request, to ask for the whole body.
    void RestartPlain();
    /// Ends the cache writer of a body cut short, keeping what came when it can be resumed.
    void DropWriter();
    size_t Buffered() const { return body_.size() - bodyRead_; }

    std::shared_ptr<const InternetConnection> connection_;
    std::string verb_;
    std::string url_;
    std::string version_;
    DWORD flags_;
    std::vector<std::string> headers_; // "Name: value" lines added by the caller
    std::string referrer_;
    std::string accept_;

    std::mutex useLock_; // one caller at a time; Abort() does not take it
    std::unique_ptr<TransferSlot> slot_;
    CurlTransfer& transfer_; // of slot_
    std::string& body_;      // of slot_
    curl_slist* headerList_ = nullptr;
    HttpResponseHeaders head_;
    bool sent_ = false;
    bool headReady_ = false;
    DWORD callbackError_ = 0; // set when a callback stopped the transfer
    size_t bodyRead_ = 0;
    bool paused_ = false;
    CacheWriter cacheWriter_;
    std::shared_ptr<const UrlCache> cache_;
    CacheUse cacheUse_ = CacheUse::None;
    std::vector<std::string> cacheHeaders_; // request lines the cache adds
    UrlCacheEntry storedEntry_;             // the entry revalidated or resumed
    bool fromCache_ = false;                // the body comes from the cache alone
    bool resumable_ = false;                // a cut-short body is kept as a partial entry
};

} // namespace platform
