#pragma once

#include "platform/inet/ftp/ftp_client.h"
#include "platform/inet/internet_connection.h"

namespace platform {

/// A connection for the FTP service: the connection's settings plus the operations in
/// progress on it, which closing the handle aborts.
class FtpConnection : public InternetConnection {
  public:
    template <typename... Args>
    explicit FtpConnection(Args&&... args)
        : InternetConnection(std::forward<Args>(args)...), client_(*this) {}

    FtpClient& Client() { return client_; }
    void Abort() override { client_.Abort(); }

  private:
    FtpClient client_;
};

} // namespace platform
