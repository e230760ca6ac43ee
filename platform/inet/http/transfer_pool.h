#pragma once

#include "platform/inet/curl/curl_transfer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

/// What one HTTP request needs for its transfer and leaves to the next one: the libcurl
/// handles, whose multi handle keeps the connection open, and the body buffer, whose memory
/// is already mapped.
struct TransferSlot {
    std::string origin; ///< "scheme://host:port" of the last transfer
    CurlTransfer transfer;
    std::string body;
};

/// The idle transfer slots of a session. A request takes the slot last used for its origin,
/// so that requests to one server go out on one connection, one after the other; a slot is
/// given back when its request is closed.
class TransferPool {
  public:
    /// Most idle slots kept; the one unused longest goes first.
    static constexpr size_t kMaxIdle = 8;

    TransferPool() = default;
    TransferPool(const TransferPool&) = delete;
    TransferPool& operator=(const TransferPool&) = delete;

    /// An idle slot of `origin`, else the slot used last, else a new one.
    std::unique_ptr<TransferSlot> Take(const std::string& origin);
    /// Keeps the slot for later requests when its transfer ended; otherwise it is closed.
    void Give(std::unique_ptr<TransferSlot> slot);

  private:
    std::mutex lock_;
    std::vector<std::unique_ptr<TransferSlot>> idle_; // least recently used first
};

} // namespace platform
