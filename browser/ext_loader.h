#pragma once

#include "prefetch/loaders/base_loader.h"

#include <cstdint>
#include <string>

class CExtTracker;
struct CExtResult;

/// How the extension is to load a URL, and from which tab.
struct CExtLoadRoute {
    enum class Mode { Refuse, Fetch, Tab };
    Mode mode = Mode::Refuse;
    int browser = 0;                   ///< the browser whose extension loads it
    int64_t tab = -1;                  ///< the tab to fetch in, or the opener of the background tab
    std::string referrer;              ///< the page the background tab opens on first
    const std::string* page = nullptr; ///< the page's text when the user has it open
};

/// The loader of Chromium and Firefox: asks the extension to load the URL the way that
/// leaves the response in the browser's cache for a later click, and takes the extension's
/// answer (message 3039) on the main thread. It has no thread of its own: Start queues the
/// command, the answer finishes the job. A page the extension already handed over whole is
/// taken from there without a load.
///
/// A stopped job is stopped in the browser too: a command the browser has not been sent is
/// taken back, and a load running there is cancelled, the loader staying Stopping until the
/// extension reports that the load has ended, so that a loader is free only when nothing of
/// its last job still uses the line.
class CExtLoader : public CBaseLoader {
  public:
    /// Gives the route for a URL (set by the prefetcher).
    using Router = CExtLoadRoute (*)(void* context, const std::string& url);

    CExtLoader(CExtTracker& tracker, Router router, void* context);

    /// The id of the job in flight; 0 when none.
    int64_t GetJobId() const { return jobId; }
    /// The browser the job in flight went to.
    int GetBrowser() const { return browser; }
    /// Finishes the job with the extension's answer; false when it is not this job's.
    bool Complete(const CExtResult& result);
    /// Finishes the job with a page's text already at hand.
    void CompleteWithPage(const std::string& html);
    /// Ends the job as failed (no answer in time, or no browser any more); a load still
    /// running in the browser is cancelled.
    void Fail(uint32_t kind);
    /// Stopped, and waiting for the browser to report the end of the load.
    bool IsWaitingForStop() const { return state == LoaderState::Stopping && jobId != 0; }
    /// Gives up waiting for that report (the browser went away or never answers).
    void EndStop();

    void Abort(bool timeoutMark) override;
    void Kill() override;
    bool WaitForExit(platform::DWORD ms) override;
    bool ReadFile(std::string& text) override;

  protected:
    void LoadStep() override {}
    void WakeWorker() override;

  private:
    void Finish();
    /// Takes the job's command back, or asks the browser to stop its load; true when nothing
    /// of the job runs there any more.
    bool CancelInBrowser();

    CExtTracker& tracker;
    Router router;
    void* context;
    int64_t jobId = 0;
    int browser = 0;
    std::string body;
};
