#pragma once

#include "browser/ns/ns_tracker.h"
#include "prefetch/prefetcher.h"

/// The Netscape Navigator prefetcher: its tracker follows Navigator through DDE, its loaders
/// load through Navigator's network object, so that the pages land in Navigator's cache.
class CPrefetcherNs : public CPrefetcher {
  public:
    static constexpr const char* kWindowTitle = "TW 3.0 NS hidden window";

    CPrefetcherNs();
    ~CPrefetcherNs() override;

    bool Start(platform::HWND notify) override;
    void OnTick() override;
    void OnSecondTick() override;
    void OnMinuteTick() override;
    void OnBrowserEvent(const CBrowserEvent& record) override;
    std::unique_ptr<CBaseLoader> CreateLoader() override;
    bool IsBrowserBusy() override;

    CNsTracker& Tracker() { return tracker; }
    /// How often the handler dialog was shown (tests).
    int HandlerDialogCount() const { return handlerDialogs; }

  private:
    CNsTracker tracker;
    int handlerDialogs = 0;
};
