#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class InternetConnection;

/// The FTP operations of a connection: each logs in, does one thing and ends, through
/// libcurl. Failures carry the server's reply as the thread's last response text.
class FtpClient {
  public:
    /// The connection must outlive the client (it owns it).
    explicit FtpClient(const InternetConnection& connection) : connection_(connection) {}

    /// Logs in and out again, to learn whether the server takes the login.
    bool CheckLogin();
    /// Changes to `directory` (absolute) to learn whether it exists.
    bool CheckDirectory(const std::string& directory);
    /// The LIST reply for `directory` (absolute).
    bool List(const std::string& directory, std::string& listing);

    /// Aborts a running operation (any thread).
    void Abort();

    /// "/a/b/../c" relative to `base` as a clean absolute path ending in "/".
    static std::string ResolveDirectory(const std::string& base, const std::string& directory);

  private:
    bool Run(const std::string& directory, bool list, std::string* listing);
    std::string DirectoryUrl(const std::string& directory) const;

    const InternetConnection& connection_;
    std::mutex lock_; // guards running_
    std::shared_ptr<class CurlTransfer> running_;
    std::atomic<bool> aborted_{false};
};

} // namespace platform
