#pragma once

#include "platform/base/types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

typedef void CURL;
typedef void CURLM;

namespace platform {

/// One libcurl transfer driven by the thread that wants its results: each Drive() moves the
/// transfer on until a condition holds, the transfer ends, it goes quiet for longer than the
/// idle time-out, or Abort() is called from any thread. After Reset() the same handles serve
/// the next transfer, which reuses their open connections.
class CurlTransfer {
  public:
    /// Default for the longest silence of a server before the transfer fails.
    static constexpr uint32_t kDefaultIdleTimeoutMs = 60 * 1000;

    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* Easy() const { return easy_; }
    bool Valid() const { return easy_ && multi_; }

    /// Moves the transfer on until `until()` is true (true) or the transfer has ended
    /// (true; see Done and Result). False with the thread's last error set when aborted or
    /// timed out.
    bool Drive(const std::function<bool()>& until);
    bool Done() const { return done_; }
    /// The libcurl result of an ended transfer (a CURLcode).
    int Result() const { return result_; }

    /// Thread-safe: makes a running or later Drive() fail with
    /// ERROR_INTERNET_OPERATION_CANCELLED.
    void Abort();
    bool Aborted() const { return aborted_.load(); }

    /// Called by the transfer's callbacks whenever bytes arrive, to hold off the time-out.
    void Touch();
    void SetIdleTimeout(uint32_t ms) { idleTimeoutMs_ = ms; }

    /// Asks a paused transfer to go on at the next Drive().
    void Unpause() { unpause_ = true; }

    /// True when the handles can serve another transfer: this one ended, or never started.
    bool Reusable() const { return done_ || !started_; }
    /// Makes the handles ready for a new transfer with no options set. The connection of
    /// the ended transfer stays open in the multi handle, for the next one to the server.
    void Reset();

  private:
    bool Begin();
    bool CheckDone();

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    std::mutex wakeLock_; // guards multi_ against destruction while Abort wakes it
    std::atomic<bool> aborted_{false};
    std::atomic<bool> driving_{false};
    bool started_ = false;
    bool done_ = false;
    bool unpause_ = false;
    int result_ = 0;
    uint32_t lastActivity_ = 0;
    uint32_t idleTimeoutMs_ = kDefaultIdleTimeoutMs;
};

/// Makes sure libcurl is initialised once for the process.
void EnsureCurl();

} // namespace platform
