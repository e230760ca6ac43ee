#pragma once

#include "download/loaders/dm_loader.h"
#include "platform/inet/internet.h"

#include <mutex>

/// The loader of HTTP and HTTPS URLs, through the Internet transfer service. Resumes with a
/// byte range; the response headers give the remote size and time.
class CDmHttpLoader : public CDmLoader {
  public:
    explicit CDmHttpLoader(bool secure = false) : secure(secure) {}
    ~CDmHttpLoader() override;

    bool OpenSession() override;
    bool OpenConnection(const std::string& server, uint16_t port, const std::string& user,
                        const std::string& password, bool anonymous) override;
    bool OpenAt(const std::string& path, int64_t offset, bool& resume) override;
    bool QuerySize(const std::string& path, int64_t& size) override;
    bool Reopen(const std::string& path, int64_t offset, bool& resume) override;
    long Read(void* buffer, size_t size) override;
    bool Close() override;

    /// The explanation of an HTTP status code ("Unknown error" for one not listed).
    static const char* StatusText(uint32_t code);

  private:
    bool FailFromInternet();
    bool SendRequest(const std::string& path, int64_t offset, const char* verb = "GET");
    /// Looks at the status of the sent request; false when it is an error.
    bool CheckStatus(const std::string& path, int64_t offset, bool& resume);
    bool TakeRange(const std::string& path, int64_t offset, bool& resume);
    bool TakeUnsatisfiable(const std::string& path, int64_t offset, bool& resume);
    void TakeHeaders(int64_t offset, bool& resume);
    void CloseRequest();
    /// Stores a handle just opened, unless Close came meanwhile (then it is closed: false).
    bool Keep(platform::HINTERNET& field, platform::HINTERNET opened);
    platform::HINTERNET Handle(platform::HINTERNET& field);

    bool secure;
    std::mutex handles; ///< guards the three handles; Close may come from another thread
    platform::HINTERNET session = nullptr;
    platform::HINTERNET connection = nullptr;
    platform::HINTERNET request = nullptr;
    bool convertKoi8 = false;
    bool atEnd = false; ///< the file is complete already: Read gives the end of data
    bool closed = false; ///< Close was called: no handle is kept from then on (guarded)
};
