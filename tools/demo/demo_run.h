#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One page the scripted user opened, as the browser reported it.
struct CDemoPage {
    std::string url;
    bool click = false; ///< a click on a link (the others are typed addresses)
    bool fromCache = false;
    uint32_t ms = 0;
};

/// What one run of the session gave.
struct CDemoFigures {
    std::vector<CDemoPage> pages;
    uint32_t prefetchedPages = 0; ///< pages the program loaded (0 without it)
    uint32_t prefetchedHits = 0;

    int Clicks() const;
    int ClicksFromCache() const;
    double MeanClickMs() const;
    /// The time within which 90 % of the clicks were served.
    uint32_t Percentile90ClickMs() const;
};

/// The scripted user: opens the home page, reads each page for a while, then clicks a link
/// (and once types the home page's address again).
struct CDemoStep {
    std::string command; ///< "navigate URL" or "click N"
    bool click = false;
};
std::vector<CDemoStep> DemoSteps(const std::string& baseUrl);

/// The browser stand-in that plays the user.
enum class DemoBrowser { Iexplore, Navigator };

/// Runs the session once: the browser as a process of its own against the site, and, when
/// `withProgram`, the program's engine here (the browser's prefetcher driven by a 300 ms
/// timer, as the main dialog drives it). False with the reason in `error`.
bool RunDemoSession(DemoBrowser kind, const std::string& browserProgram,
                    const std::string& helperDir, const std::string& baseUrl, uint32_t readingMs,
                    bool withProgram, CDemoFigures& figures, std::string& error);

/// Where the session in a real browser finds its parts.
struct CBrowserDemoSetup {
    std::string browser; ///< "chromium" or "firefox"
    std::string bridge;
    std::string extensionDir;
    std::string workDir; ///< a fresh browser profile is made below it for each run
};

/// Runs the session once in a headless Chromium or Firefox; with `withProgram` the
/// extension, its bridge and the prefetcher of these browsers take part. False with the
/// reason in `error`.
bool RunBrowserSession(const CBrowserDemoSetup& setup, const std::string& baseUrl,
                       uint32_t readingMs, bool withProgram, CDemoFigures& figures,
                       std::string& error);
