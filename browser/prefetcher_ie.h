#pragma once

#include "browser/exchange/ie_exchange.h"
#include "browser/ie_browser.h"
#include "prefetch/prefetcher.h"

#include <memory>
#include <vector>

/// The Internet Explorer prefetcher. It learns what the browsers do from two sources: event
/// keys and message 3027 from the helper inside each Internet Explorer 4 window, and the
/// event sinks it connects to browsers known by their automation object (Internet
/// Explorer 3 windows announced with 3026, and browsers found running at start). Its loaders
/// download through the Internet transfer service, whose cache is the browser's.
class CPrefetcherIe : public CPrefetcher {
  public:
    static constexpr const char* kWindowTitle = "TW 3.0 IE hidden window";
    /// Entries of the running object table looked at when the tracker starts.
    static constexpr int kMaxScannedEntries = 10000;

    CPrefetcherIe(); ///< deletes every event key an earlier run left
    ~CPrefetcherIe() override;

    /// Creates the hidden window, publishes it through the exchange area and tracks the
    /// browsers already running.
    bool Start(platform::HWND notify) override;
    std::unique_ptr<CBaseLoader> CreateLoader() override;
    /// Whether a tracked browser is loading a page; browsers found dead (a failing call, a
    /// window whose process is gone) are dropped here.
    bool IsBrowserBusy() override;

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    /// Follows a browser's automation object; false when it cannot be attached. A browser
    /// already followed (the same object) is not added twice.
    bool TrackBrowser(platform::IDispatch* browser);
    /// The browsers of the table scan, 3026 and 3027, for the tests and the demo.
    size_t AutomationBrowserCount() const { return automationBrowsers.size(); }
    const std::vector<std::unique_ptr<CIeBrowser4>>& EventBrowsers() const { return eventBrowsers; }
    bool IsPublished() const { return exchangeArea.IsPublished(); }
    /// Events taken from event keys so far with this code (1, 2, 3, 20; others count as 0).
    uint32_t TakenEventCount(platform::DWORD code) const;

  private:
    platform::HRESULT ScanRunningObjectTable();
    void OnIe3Browser(platform::HWND window, platform::DWORD cookie);
    void OnIe4Event(platform::HWND window, platform::DWORD sequence);
    void ReactToEvent(CIeBrowser4& browser, platform::DWORD code, const std::string& url);
    CIeBrowser4* FindEventBrowser(platform::HWND window);
    void RemoveEventBrowser(platform::HWND window);

    std::vector<std::unique_ptr<CIeBrowser>> automationBrowsers;
    std::vector<std::unique_ptr<CIeBrowser4>> eventBrowsers;
    CIeExchangeArea exchangeArea;
    bool comStarted = false;
    uint32_t takenEvents[5] = {}; ///< by the codes' order: other, 1, 2, 3, 20
};
