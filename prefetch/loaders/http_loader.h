#pragma once

#include "platform/base/types.h"
#include "platform/inet/internet.h"

#include <atomic>
#include <cstdint>
#include <string>

/// One HTTP GET through the Internet transfer service, the way the Internet Explorer loader
/// makes it, so that the response lands in the browser's cache. Holds the session, the
/// connection and the request; every failing step keeps the reason (error number and text)
/// and returns false.
///
/// The handles may be closed from another thread (Cancel): a call blocked on them then
/// returns with a failure, and a handle opened after the cancel is closed at once.
class CHttpLoader {
  public:
    static constexpr size_t kMaxServer = 256;   ///< server name, with its terminating zero
    static constexpr size_t kMaxObject = 2048;  ///< object path, with its terminating zero
    static constexpr size_t kMaxHeaders = 4096; ///< raw response headers kept

    CHttpLoader() = default;
    ~CHttpLoader() { CloseAll(); }
    CHttpLoader(const CHttpLoader&) = delete;
    CHttpLoader& operator=(const CHttpLoader&) = delete;

    /// Forgets the previous transfer (response, error, cancel mark) before a new one.
    void Reset();
    /// A session with no agent name and the system's proxy configuration; the one of the
    /// loads before when it is still open.
    bool Open();
    /// A connection to the server for HTTP. No traffic happens yet.
    bool Connect(const std::string& server, int port);
    /// Sends "GET object HTTP/1.0" and reads the response head: raw headers, status,
    /// content length and type.
    bool SendGet(const std::string& object);
    /// Up to `size` bytes of the body; `read` 0 with true is its end.
    bool Read(char* buffer, platform::DWORD size, platform::DWORD& read);
    /// Closes the request and the connection; the session stays open for the next load.
    void Close();
    /// Closes the request, the connection and the session, in this order.
    void CloseAll();
    /// From any thread: marks the transfer cancelled and closes its handles.
    void Cancel();
    /// From any thread: marks the transfer cancelled and closes its request and connection;
    /// the session, with the connections it keeps, stays for the next load.
    void Stop();

    bool WasCancelled() const { return cancelled; }
    /// The failure was reaching the server at all (refused, unreachable, unknown name).
    bool FailedToConnect() const;
    /// True for a status of the 2xx range.
    bool IsSuccessStatus() const { return statusCode >= 200 && statusCode <= 299; }
    const std::string& GetServer() const { return server; }
    const std::string& GetObject() const { return object; }
    const std::string& GetRawHeaders() const { return rawHeaders; }
    const std::string& GetContentType() const { return contentType; }
    /// The Content-Length, 0 when the server sent none.
    uint64_t GetContentLength() const { return contentLength; }
    platform::DWORD GetStatusCode() const { return statusCode; }
    /// The body is in KOI8-R: the content type names "charset=koi8-r".
    bool IsKoi8r() const { return koi8r; }
    platform::DWORD GetErrorNumber() const { return errorNumber; }
    const std::string& GetErrorText() const { return errorText; }

  private:
    /// Records the calling thread's last Internet failure; returns false.
    bool Fail();
    /// Keeps a freshly opened handle, unless the transfer was cancelled meanwhile.
    bool Keep(std::atomic<platform::HINTERNET>& slot, platform::HINTERNET handle);
    void ReadHead();
    static void CloseSlot(std::atomic<platform::HINTERNET>& slot);

    std::atomic<platform::HINTERNET> session{nullptr};
    std::atomic<platform::HINTERNET> connection{nullptr};
    std::atomic<platform::HINTERNET> request{nullptr};
    std::atomic<bool> cancelled{false};
    std::string server;
    std::string object;
    std::string rawHeaders;
    std::string contentType;
    uint64_t contentLength = 0;
    platform::DWORD statusCode = 0;
    bool koi8r = false;
    platform::DWORD errorNumber = 0;
    std::string errorText;
};
