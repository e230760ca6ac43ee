#pragma once

#include "prefetch/loaders/thread_loader.h"

#include <string>

namespace platform {
class IDispatch;
}

/// The Netscape loader: downloads through Navigator's own network object, so the resource
/// passes through Navigator's cache and stays there. Pages are parsed on the loader's
/// thread right after the download.
class CNsLoader : public CThreadLoader {
  public:
    static constexpr int kOpenAttempts = 20;
    static constexpr platform::DWORD kBusyPauseMs = 50;

    CNsLoader() = default;
    ~CNsLoader() override;

    bool IsKoi8r() const { return koi8r; }

  protected:
    void LoadStep() override;

  private:
    /// Steps up to the end of the body on `network`; false when the job failed or stopped.
    bool Download(platform::IDispatch* network);
    bool Open(platform::IDispatch* network);
    bool CopyBody(platform::IDispatch* network);
    void ParsePage();
    bool Fail(uint32_t kind);

    bool koi8r = false;
};

/// A new network object of the running Navigator; null when there is none.
platform::IDispatch* CreateNetscapeNetwork();
