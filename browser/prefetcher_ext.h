#pragma once

#include "browser/ext_loader.h"
#include "browser/ext_tracker.h"
#include "prefetch/prefetcher.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

/// The prefetcher of Chromium and Firefox, which it follows through the Tarnwick extension
/// and its bridge. Navigations arrive as browser event records; the text of each page the
/// user opens arrives whole, so the links scripts made count too. Its loaders load through
/// the extension: a fetch inside a tab of the same site, or, when the user allows it, a
/// navigation in a background tab for other sites.
class CPrefetcherExt : public CPrefetcher {
  public:
    static constexpr const char* kWindowTitle = "TW 3.0 Web hidden window";
    /// An answer that takes longer than this fails the load (the extension gives up sooner).
    static constexpr uint32_t kAnswerTimeoutMs = 90000;
    /// Pages of the user kept for their loaders.
    static constexpr size_t kKeptPages = 8;
    /// Tabs whose last page is remembered (the oldest tab ids go first).
    static constexpr size_t kKeptTabs = 256;

    CPrefetcherExt();
    ~CPrefetcherExt() override;

    bool Start(platform::HWND notify) override;
    void OnTick() override;
    void OnBrowserEvent(const CBrowserEvent& record) override;
    std::unique_ptr<CBaseLoader> CreateLoader() override;
    bool IsBrowserBusy() override;
    /// A URL of a site that no tab shows (and that no background tab may load) waits.
    bool CanLoadNow(const CPrefetchUrl& url) override;

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    /// How a URL is to be loaded given the tabs the user has open.
    CExtLoadRoute RouteFor(const std::string& url) const;
    /// Whether the extension of a running browser is in touch.
    bool IsBrowserConnected() const { return tracker.IsConnected(); }
    bool IsBrowserInTouch() const override { return IsBrowserConnected(); }
    CExtTracker& GetTracker() { return tracker; }
    /// Loads finished through each route, and those that failed.
    uint32_t GetExtensionLoads() const { return extensionLoads; }

    void OnPage(const CExtPage& page);
    void OnResult(const CExtResult& result);

  private:
    static CExtLoadRoute Route(void* self, const std::string& url);
    /// The route through a background tab for a URL of an Accelerate Now root's site.
    bool RouteForAccelerated(const std::string& url, const std::string& site,
                             CExtLoadRoute& route) const;
    /// The browser to open a background tab in: that of the user's last page, else any
    /// that is in touch; -1 when none is.
    int BrowserForTabs() const;
    const std::string* KeptPage(const std::string& url) const;

    CExtTracker tracker;
    /// A tab of one of the browsers.
    using TabKey = std::pair<int, int64_t>;
    struct TabPage {
        std::string url;
        std::string site; ///< SiteOf(url), asked for every candidate
    };
    std::map<TabKey, TabPage> tabPages; ///< the page each tab last completed
    TabKey lastTab{-1, -1};
    std::deque<CExtPage> keptPages;
    uint32_t extensionLoads = 0;
    bool wasConnected = false; ///< some browser was in touch at the last timer round
};

/// "scheme://site": the host's registrable domain by the public suffix list, or the whole
/// host for an address. Empty for text that is not an http or https URL.
std::string SiteOf(const std::string& url);
