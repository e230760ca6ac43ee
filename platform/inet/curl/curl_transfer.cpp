/*
 * Runs a libcurl transfer in steps on the thread that calls Drive(), which returns when the
 * caller's condition holds or the transfer ends; a later call goes on from there. Abort() can come
 * from another thread and wakes a waiting Drive(). Reset() prepares for the next transfer but
 * keeps the multi handle, and with it the open connections.
 */
#include "platform/inet/curl/curl_transfer.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/inet/inet_error.h"

#include <curl/curl.h>

namespace platform {
namespace {

// How long one wait for the network lasts before the time-out and the abort flag are
// looked at again.
constexpr int kPollMs = 50;
// Connections kept open per multi handle for the transfers that follow.
constexpr long kKeptConnections = 4;

} // namespace

void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::CurlTransfer() {
    EnsureCurl();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (multi_)
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kKeptConnections);
}

void CurlTransfer::Reset() {
    // The lock holds off only the wake-up in Abort(), so Reset() must not run during Drive().
    std::lock_guard guard(wakeLock_);
    if (multi_ && easy_ && started_)
        curl_multi_remove_handle(multi_, easy_);
    // This clears the options as well; they must be set again before the next Drive().
    if (easy_)
        curl_easy_reset(easy_);
    aborted_ = false;
    started_ = done_ = unpause_ = false;
    result_ = 0;
    idleTimeoutMs_ = kDefaultIdleTimeoutMs;
}

CurlTransfer::~CurlTransfer() {
    std::lock_guard guard(wakeLock_);
    if (multi_ && easy_ && started_)
        curl_multi_remove_handle(multi_, easy_);
    if (easy_)
        curl_easy_cleanup(easy_);
    if (multi_)
        curl_multi_cleanup(multi_);
    multi_ = nullptr;
}

void CurlTransfer::Abort() {
    aborted_ = true;
    // Only a running Drive() waits in the multi handle; one that starts later sees the flag
    // (both flags are sequentially consistent, so one side always sees the other).
    if (!driving_)
        return;
    std::lock_guard guard(wakeLock_);
    if (multi_)
        curl_multi_wakeup(multi_);
}

void CurlTransfer::Touch() {
    lastActivity_ = TickCount();
}

bool CurlTransfer::Begin() {
    if (started_)
        return true;
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    started_ = true;
    Touch();
    return true;
}

bool CurlTransfer::CheckDone() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
            done_ = true;
            result_ = message->data.result;
        }
    }
    return done_;
}

bool CurlTransfer::Drive(const std::function<bool()>& until) {
    if (!Valid()) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    if (!Begin())
        return false;
    driving_ = true;
    // Clears driving_ on every way out of the loop.
    struct Stop {
        std::atomic<bool>& flag;
        ~Stop() { flag = false; }
    } stop{driving_};
    for (;;) {
        if (aborted_) {
            SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        }
        // Asked before any network work, so a condition already met returns at once. True also
        // when the transfer ended first, even in failure: result_ tells which.
        if (until() || done_)
            return true;
        if (unpause_) {
            unpause_ = false;
            Touch();
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
            return false;
        }
        // Back to the top, where an abort is looked at before success is reported.
        if (CheckDone() || until())
            continue;
        // Measured from the last Touch(), not from the start, so a long transfer that stays active
        // does not time out.
        if (TickCount() - lastActivity_ > idleTimeoutMs_) {
            SetLastError(ERROR_INTERNET_TIMEOUT);
            return false;
        }
        curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
}

} // namespace platform
