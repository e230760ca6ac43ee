#pragma once

#include "platform/inet/internet_object.h"

#include <memory>
#include <string>

typedef void CURL;

namespace platform {

class InternetSession;

/// A connection: the server, port, login and service that requests and listings use.
class InternetConnection : public InternetObject {
  public:
    InternetConnection(std::shared_ptr<const InternetSession> session, std::string host, int port,
                       std::string user, std::string password, DWORD service);

    DWORD Service() const { return service_; }
    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    /// Requests of this connection carry a login of their own.
    bool HasLogin() const { return !user_.empty(); }

    /// "scheme://host[:port]" for URLs of this connection: the host in lower case (IPv6 in
    /// brackets), the port only when it is not the scheme's default.
    std::string Origin(bool secure) const;
    const InternetSession& Session() const { return *session_; }
    /// Session settings and the login for a transfer of this connection.
    void Configure(CURL* easy) const;

    /// The FTP directory that listings read, "/" at first.
    const std::string& CurrentDirectory() const { return currentDirectory_; }
    void SetCurrentDirectory(std::string directory) { currentDirectory_ = std::move(directory); }

  private:
    std::shared_ptr<const InternetSession> session_;
    std::string host_;
    int port_;
    std::string user_;
    std::string password_;
    DWORD service_;
    std::string currentDirectory_ = "/";
};

} // namespace platform
