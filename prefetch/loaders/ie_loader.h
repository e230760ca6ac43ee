#pragma once

#include "prefetch/loaders/http_loader.h"
#include "prefetch/loaders/thread_loader.h"

#include <string>

namespace platform {
struct UrlComponents;
}

/// The Internet Explorer loader: downloads through the Internet transfer service, whose
/// cache is the browser's, so every completed transfer leaves the resource where the
/// browser will look for it. Pages are parsed on the loader's thread right after the
/// download.
class CIeLoader : public CThreadLoader {
  public:
    CIeLoader() = default;
    ~CIeLoader() override;

    /// The transfer of the last job, with the error text of a failed step.
    const CHttpLoader& GetHttpLoader() const { return http; }

  protected:
    void LoadStep() override;
    void CancelTransfer() override { http.Cancel(); }
    void StopTransfer() override { http.Stop(); }

  private:
    /// Steps up to the end of the body; false when the job failed or was stopped.
    bool Download();
    bool SplitUrl(platform::UrlComponents& parts, std::string& objectPath);
    bool Connect(const platform::UrlComponents& parts, const std::string& objectPath);
    bool CopyBody();
    void ParsePage();
    /// Records the error kind of a failed step; returns false.
    bool Fail(uint32_t kind);

    CHttpLoader http;
};
