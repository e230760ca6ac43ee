#pragma once

#include "tools/demo/browsing_path.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CServerLog;
class CSitePages;

/// One page the scripted user opened.
struct CDemoPage {
    std::string url;    ///< as the browser reported it
    bool click = false; ///< a click on a link (the others are typed addresses)
    /// No request for the page, its frames or its images reached the server while it loaded.
    bool fromCache = false;
    uint32_t requests = 0; ///< those requests that did
    uint32_t ms = 0;       ///< the browser's time for the page
};

/// What one run of the session gave.
struct CDemoFigures {
    std::vector<CDemoPage> pages;
    /// What the program's Performance tab would show for the run (0 without it): pages it
    /// loaded, pages the user loaded, and its hits (pages the user opened that it knew).
    uint32_t prefetchedPages = 0;
    uint32_t userPages = 0;
    uint32_t prefetchedHits = 0;
    uint32_t requests = 0; ///< every request that reached the server during the run
    uint64_t bytes = 0;    ///< what the server sent over the line during the run

    int Clicks() const;
    int ClicksFromCache() const;
    double MeanClickMs() const;
    /// The time within which 90 % of the clicks were served.
    uint32_t Percentile90ClickMs() const;
    /// The times of the clicks, in their order.
    std::vector<uint32_t> ClickTimes() const;
};

/// A browser the scripted user drives, one step of the path at a time, with or without the
/// program's engine beside it.
class CSessionBrowser {
  public:
    virtual ~CSessionBrowser() = default;

    virtual bool Start(std::string& error) = 0;
    /// Types `url` into the address bar, or clicks the shown page's link to it, and waits
    /// until the page has loaded; its URL and time in `page`. False with the reason in
    /// `error`, also when the page has no such link.
    virtual bool Take(bool click, const std::string& url, CDemoPage& page, std::string& error) = 0;
    /// The user reads the page for `ms` while the program works.
    virtual void Read(uint32_t ms) = 0;
    /// Ends the browser; the program's own counts go into `figures`.
    virtual void Finish(CDemoFigures& figures) = 0;
};

/// Everything one run of the session needs besides its browser.
struct CSessionSetup {
    const std::vector<CPathStep>* steps = nullptr;
    const CSitePages* site = nullptr;
    CServerLog* log = nullptr;
    uint32_t readingMs = 0;
};

/// Walks the path once in the browser, printing a line for each page; whether a page came
/// from the cache is judged by the server's log. False with the reason in `error`.
bool RunSession(CSessionBrowser& browser, const CSessionSetup& setup, CDemoFigures& figures,
                std::string& error);

/// The browser stand-ins that play the user.
enum class DemoBrowser { Iexplore, Navigator };

/// The stand-in as a process of its own against the site, and, when `withProgram`, the
/// program's engine here (the browser's prefetcher driven by a 300 ms timer, as the main
/// dialog drives it).
std::unique_ptr<CSessionBrowser> MakeStandInBrowser(DemoBrowser kind,
                                                    const std::string& browserProgram,
                                                    const std::string& helperDir, bool withProgram);

/// Where the session in a real browser finds its parts.
struct CBrowserDemoSetup {
    std::string browser; ///< "chromium" or "firefox"
    std::string bridge;
    std::string extensionDir;
    std::string workDir; ///< a fresh browser profile is made below it for each run
};

/// A headless Chromium or Firefox; with `withProgram` the extension, its bridge and the
/// prefetcher of these browsers take part.
std::unique_ptr<CSessionBrowser> MakeRealBrowser(const CBrowserDemoSetup& setup, bool withProgram);
