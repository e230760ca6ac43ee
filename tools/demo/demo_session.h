#pragma once

#include "platform/window/window.h"

#include <cstdint>
#include <map>
#include <string>

class CPrefetcherIe;
struct CUiMsg;

/// One scripted browsing session: the user opens the home page, the prefetcher loads the
/// site behind it on the timer rounds, then the user clicks a page that was prefetched.
/// Runs on the calling thread's message loop: the timer (300 ms) drives the prefetcher as
/// the main dialog would, and the prefetcher's notifications become progress lines.
class CDemoSession : public platform::Window {
  public:
    static constexpr platform::UINT kTimerId = 1;
    static constexpr platform::UINT kTickMs = 300;
    /// Rounds in a row that start nothing and find nothing loading before the site counts
    /// as done.
    static constexpr int kQuietRounds = 3;

    CDemoSession(CPrefetcherIe& prefetcher, std::string homeUrl, uint32_t timeLimitMs);
    ~CDemoSession() override;

    /// The whole session; false with the reason in GetError().
    bool Run();
    const std::string& GetError() const { return error; }
    /// The prefetched page the user clicked; empty when none was found.
    const std::string& GetClickedUrl() const { return clickedUrl; }

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

  private:
    enum class Phase { Prefetching, Clicked, Done, Failed };

    void OnTimer();
    void OnNotify(const CUiMsg& msg);
    /// Posts the browser's two events of a navigation to the prefetcher's hidden window.
    bool Navigate(const std::string& url);
    /// Nothing loading and no candidate waiting.
    bool IsQuiet() const;
    std::string PickPrefetchedLink() const;
    /// The text of a URL the prefetcher still knows, found by its address.
    std::string UrlTextOf(uintptr_t object) const;
    void Finish(Phase end, const std::string& reason = {});

    CPrefetcherIe& prefetcher;
    std::string homeUrl;
    uint32_t timeLimitMs;
    uint32_t startTick = 0;
    uint32_t lastSecondTick = 0;
    int quietRounds = 0;
    bool startedThisRound = false;
    Phase phase = Phase::Prefetching;
    std::string clickedUrl;
    std::string error;
    std::map<std::string, std::string> titles; ///< page titles found, by URL
};
