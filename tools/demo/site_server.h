#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

/// The demo's web server: the scripted test server (a Python program of the source tree)
/// serving a folder of files on 127.0.0.1 and a free port. Stopped when the object goes.
class CSiteServer {
  public:
    CSiteServer() = default;
    ~CSiteServer();
    CSiteServer(const CSiteServer&) = delete;
    CSiteServer& operator=(const CSiteServer&) = delete;

    /// Starts `python3 <serverScript> --files <siteDir> <extra...>` and reads the port it
    /// took. False with the reason in GetError().
    bool Start(const std::string& serverScript, const std::string& siteDir,
               const std::vector<std::string>& extra = {});
    void Stop();

    /// "http://127.0.0.1:<port>".
    std::string BaseUrl() const;
    const std::string& GetError() const { return error; }

  private:
    bool Fail(const std::string& text);
    bool ReadPort(int fd);

    pid_t pid = -1;
    int port = 0;
    std::string error;
};
