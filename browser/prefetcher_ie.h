#pragma once

#include "prefetch/prefetcher.h"

#include <memory>

/// The Internet Explorer prefetcher: its loaders download through the Internet transfer
/// service, whose cache is the browser's. Browser events arrive as message 3037 on the
/// hidden window "TW 3.0 IE hidden window".
class CPrefetcherIe : public CPrefetcher {
  public:
    static constexpr const char* kWindowTitle = "TW 3.0 IE hidden window";

    CPrefetcherIe();
    ~CPrefetcherIe() override;

    bool Start(platform::HWND notify) override;
    std::unique_ptr<CBaseLoader> CreateLoader() override;
    /// Whether a tracked browser window is loading a page; no window is tracked yet.
    bool IsBrowserBusy() override;
};
