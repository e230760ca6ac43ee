#pragma once
// A scripted web and the doubles the prefetcher tests drive: a loader that "downloads" the
// pages of the script at once (or hangs until told), a prefetcher that makes such loaders, a
// window that records the user-interface notifications, and a modem line.

#include "app/options.h"
#include "app/ui_msg.h"
#include "platform/base/clock.h"
#include "platform/window/window.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/browser_event.h"
#include "prefetch/filters/filter.h"
#include "prefetch/modem_status.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"
#include "prefetch/prefetcher.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw::test {

struct ScriptedPage {
    std::string title;
    std::vector<std::string> links;
    std::vector<std::string> images;
    std::vector<std::string> frames;
    std::vector<std::string> nextPages; ///< that the page names as the ones to read next
    std::string body; ///< the downloaded file (robots.txt)
    uint32_t loadMs = 100;
    uint32_t bytes = 0; ///< that came over the line
    uint32_t status = 200; ///< of the answer; 0: none came
    bool ok = true;
    uint32_t errorKind = 0;     ///< with ok false
    bool hang = false;          ///< stays Loading until released
    bool crash = false;         ///< the worker thread ends during the job
    bool endsAsAborted = false; ///< with hang: the download ends just as the abort comes
};

/// What the test web serves, and what was asked of it.
struct ScriptedWeb {
    std::map<std::string, ScriptedPage> pages;
    std::vector<std::string> requests;
    bool ignoreExit = false; ///< loaders do not end when asked (stuck workers)
    int loaderCount = 0;
};

class CScriptedLoader : public CBaseLoader {
  public:
    explicit CScriptedLoader(ScriptedWeb& web) : web(web) {
        tempPath = Home() + "/loader-" + std::to_string(++web.loaderCount) + ".tmp";
    }

    /// The worker ends the job it was running (after an abort, or a hanging download).
    void Release() {
        if (GetState() != LoaderState::Loading && GetState() != LoaderState::Stopping)
            return;
        if (control == Run)
            LoadStep();
        state = LoaderState::Finished;
    }

    /// The worker may end the job between the prefetcher's look at the state and its abort.
    void Abort(bool timeoutMark) override {
        auto it = web.pages.find(urlText);
        if (GetState() == LoaderState::Loading && it != web.pages.end() && it->second.endsAsAborted)
            Release();
        CBaseLoader::Abort(timeoutMark);
    }

  protected:
    void LoadStep() override {
        auto it = web.pages.find(urlText);
        ScriptedPage page = it == web.pages.end() ? ScriptedPage{} : it->second;
        if (it == web.pages.end()) {
            page.ok = false;
            page.errorKind = loader_error::Transfer;
            page.status = 404;
        }
        std::ofstream(tempPath, std::ios::binary | std::ios::trunc) << page.body;
        elapsedMs = page.loadMs;
        bytes = page.bytes;
        statusCode = page.status;
        success = page.ok ? 1 : 0;
        errorKind = page.ok ? 0 : page.errorKind;
        if (!page.ok)
            return;
        title = page.title;
        if (isPage) {
            links = page.links;
            images = page.images;
            frames = page.frames;
            nextPages = page.nextPages;
        }
    }

    void WakeWorker() override {
        if (control == EndThread) {
            if (!web.ignoreExit)
                state = LoaderState::Exited;
            return;
        }
        web.requests.push_back(urlText);
        auto it = web.pages.find(urlText);
        if (it != web.pages.end() && it->second.crash) {
            state = LoaderState::Exited;
            return;
        }
        if (it != web.pages.end() && it->second.hang)
            return;
        LoadStep();
        state = LoaderState::Finished;
    }

  private:
    ScriptedWeb& web;
};

class CTestPrefetcher : public CPrefetcher {
  public:
    explicit CTestPrefetcher(ScriptedWeb& web) : web(web) { windowTitle = "TW test hidden window"; }

    std::unique_ptr<CBaseLoader> CreateLoader() override {
        return std::make_unique<CScriptedLoader>(web);
    }
    bool IsBrowserBusy() override {
        return busy || (busyWhileWaiting && (waitAfterBegin || waitAfterComplete));
    }
    bool IsBrowserInTouch() const override { return inTouch; }

    /// Lets every hanging or aborted download end.
    void ReleaseLoaders() {
        for (int i = 0; i < loaders.GetSize(); ++i)
            static_cast<CScriptedLoader*>(loaders[i])->Release();
    }
    int CountLoaders(LoaderState state) const {
        int count = 0;
        for (int i = 0; i < loaders.GetSize(); ++i)
            count += loaders[i]->GetState() == state;
        return count;
    }
    CPrefetchUrl* Url(const std::string& text) const { return urlMap.Lookup(text); }
    std::vector<std::string> RootOrder() const {
        std::vector<std::string> order;
        for (const auto& root : roots)
            order.push_back(root->page->url);
        return order;
    }

    bool busy = false;
    /// Busy for "Wait for browser before prefetching" after each navigation, as the browser
    /// is to Netscape's prefetcher.
    bool busyWhileWaiting = false;
    bool inTouch = true;

  private:
    ScriptedWeb& web;
};

/// Records the notifications (message 3025) and deletes their records, as the main dialog
/// does.
class UiRecorder : public platform::Window {
  public:
    UiRecorder() { Create("TW test notify window"); }

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message != WM_TW_UI_NOTIFY) {
            if (message >= platform::WM_USER)
                ++otherMessages;
            return platform::Window::WindowProc(message, wParam, lParam);
        }
        std::unique_ptr<CUiMsg> msg(reinterpret_cast<CUiMsg*>(lParam));
        codes.push_back(static_cast<uint32_t>(wParam));
        messages.push_back(*msg);
        return 0;
    }

    /// The codes received since the last call.
    std::vector<uint32_t> Take() {
        while (platform::PumpMessages() > 0) {
        }
        std::vector<uint32_t> taken;
        taken.swap(codes);
        return taken;
    }

    std::vector<uint32_t> codes;
    std::vector<CUiMsg> messages;
    int otherMessages = 0;
};

/// The prefetcher of a test with its world: a manual clock, a scripted web and a window
/// that receives the notifications.
class PrefetcherFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        SetTheFilter(nullptr);
        prefetcher.Start(ui.Handle());
    }
    void TearDown() override {
        ui.Take(); // the records still queued belong to the window
        SetTheFilter(nullptr);
    }

    /// One round of the main dialog's timer, 300 ms after the last.
    void Tick(int rounds = 1) {
        for (int i = 0; i < rounds; ++i) {
            clock->Advance(300);
            prefetcher.OnTick();
        }
    }
    void Navigate(const std::string& url) {
        prefetcher.OnNavigateBegin(CBrowserEvent(CBrowserEvent::NavigateBegin, url));
        prefetcher.OnNavigateComplete(CBrowserEvent(CBrowserEvent::NavigateComplete, url));
    }
    ScriptedPage& Page(const std::string& url) { return web.pages[url]; }
    UrlState StateOf(const std::string& url) {
        CPrefetchUrl* known = prefetcher.Url(url);
        return known ? known->state : UrlState::NotLoaded;
    }

    platform::ScopedManualClock clock;
    ScriptedWeb web;
    UiRecorder ui;
    CTestPrefetcher prefetcher{web};
};

struct FakeModem : IModemStatus {
    bool IsConnected() const override { return connected; }
    int RecentLoad() const override { return load; }
    bool connected = false;
    int load = 0;
};

/// Fresh settings with the given change applied, counted as a settings change.
template <typename Change> void ApplyOptions(Change change) {
    COptions options;
    options.AssignFrom(TheOptions());
    change(options);
    TheOptions().AssignFrom(options);
}

} // namespace tw::test
