#pragma once

#include "platform/base/types.h"
#include "platform/ipc/ipc.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

/// Message 3038: the extension handed over a page's text (lParam: a CExtPage).
inline constexpr platform::UINT WM_TW_EXT_PAGE = platform::WM_USER + 2014;
/// Message 3039: the extension finished a load the program asked for (lParam: a CExtResult).
inline constexpr platform::UINT WM_TW_EXT_RESULT = platform::WM_USER + 2015;

struct CExtPage {
    int browser = 0; ///< CExtTracker::kChromium or kFirefox
    int64_t tab = -1;
    std::string url;
    std::string html;
};

struct CExtResult {
    int64_t id = 0;
    bool ok = false;
    bool aborted = false;  ///< stopped before its end (by the program or the user's navigation)
    bool tooLarge = false; ///< refused by the size limit
    bool noTab = false;    ///< not started: no tab of the URL's site is open any more
    uint32_t status = 0;
    uint32_t bytes = 0;
    std::string html;
    std::string error;
};

/// Follows Chromium and Firefox through the Tarnwick extension: takes the bridges' frames
/// on the link's own thread, turns navigations into browser event records (message 3037,
/// browser number 2, the tab as window id, which browser in `extra`) and pages and load
/// results into messages 3038 and 3039 for the prefetcher's window, and answers each frame
/// with the commands waiting for that browser's extension. Both browsers may run at once:
/// each has its own queue, busy state and contact time. Everything else runs on the main
/// thread.
class CExtTracker {
  public:
    static constexpr int32_t kBrowserNumber = 2;
    static constexpr int kChromium = 0;
    static constexpr int kFirefox = 1;
    static constexpr int kBrowsers = 2;
    /// The bridge polls every 200 ms: this long without a frame means no browser is there.
    static constexpr uint32_t kContactTimeoutMs = 2000;
    /// Commands waiting for the extension, at most.
    static constexpr size_t kMaxQueuedCommands = 256;

    CExtTracker() = default;
    ~CExtTracker(); ///< stops the link before the window it posts to goes

    /// Listens for the bridge; messages go to `window`. False with the reason when the
    /// endpoint cannot be taken.
    bool Start(platform::HWND window, std::string& error);
    void Stop();

    /// Queues a command (a JSON object's text) for a browser's extension; false when too
    /// many wait.
    bool Queue(int browser, std::string command, int64_t loadId = 0);
    /// Takes back a load command the browser has not been sent yet; false when it has.
    bool Unqueue(int browser, int64_t id);
    /// Forgets the commands waiting for browsers that are gone.
    void DropQueuedOfGone();
    /// A browser's extension spoke within the contact time-out (any browser: -1).
    bool IsConnected(int browser = -1) const;
    /// Whether a tab of any browser that is there is loading.
    bool IsBusy() const;
    /// The browser a bridge speaks for, from the extension id it names.
    static int BrowserOf(const std::string& from);
    uint64_t DroppedFrames() const { return droppedFrames; }

    /// The answer to one frame of the bridge (the link's thread; public for the tests).
    std::string OnFrame(const std::string& frame);

  private:
    void Post(platform::UINT message, platform::WPARAM wParam, void* record);
    std::string TakeQueued(int browser);

    platform::HWND window = 0;
    platform::IpcServer server;
    bool started = false;
    std::atomic<bool> busy[kBrowsers] = {};
    std::atomic<uint32_t> lastContact[kBrowsers] = {};
    std::atomic<bool> everContacted[kBrowsers] = {};
    std::atomic<uint64_t> droppedFrames{0};
    std::mutex queueLock;
    struct Command {
        int64_t id; ///< the load it starts; 0 for other commands
        std::string text;
    };
    std::deque<Command> queued[kBrowsers];
};
