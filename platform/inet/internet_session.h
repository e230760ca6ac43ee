#pragma once

#include "platform/inet/internet_object.h"
#include "platform/inet/http/transfer_pool.h"

#include <string>

typedef void CURL;

namespace platform {

/// A session: the agent name and the proxy settings that its transfers use, and the
/// transfers its finished requests leave open for the next ones.
class InternetSession : public InternetObject {
  public:
    InternetSession(std::string agent, DWORD accessType, std::string proxy, std::string bypass);

    /// Puts the agent and proxy settings on a transfer to `host`.
    void Configure(CURL* easy, const std::string& host) const;

    static bool IsLoopbackHost(const std::string& host);

    /// Shared by the session's requests, on any thread.
    TransferPool& Pool() const { return pool_; }

  private:
    std::string agent_;
    DWORD accessType_;
    std::string proxy_;
    std::string bypass_;
    mutable TransferPool pool_;
};

} // namespace platform
