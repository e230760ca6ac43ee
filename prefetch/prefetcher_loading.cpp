// CPrefetcher: choosing the next URL and starting its load.
#include "prefetch/prefetcher.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "platform/base/clock.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/filters/filter.h"
#include "prefetch/modem_status.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"

#include <algorithm>
#include <cstdint>
#include <exception>

void CPrefetcher::OnTick() {
    try {
        ServiceLoaders();
        PurgeQueue();
        // The waits run out on the 300 ms tick, not a second later at the next second's: on
        // a slow line that second decides whether the next page arrives before the click.
        ExpireBrowserWaits();
        if (enabled)
            StartNextLoad();
    } catch (const std::exception& error) {
        SetErrorFromException(error);
    }
}

int CPrefetcher::FillBatch() {
    batch.RemoveAll();
    int expanded = 0;
    for (const auto& root : roots) {
        if (root->complete || root->visited)
            continue;
        if (++expanded > 3)
            break;
        root->Expand(batch);
        if (!batch.IsEmpty())
            break;
    }
    return batch.GetSize();
}

CPrefetchUrl* CPrefetcher::NextCandidate() {
    if (batch.IsEmpty())
        FillBatch();
    return batch.TakeFirst();
}

int CPrefetcher::CountRunningLoaders() const {
    int running = 0;
    for (int i = 0; i < loaders.GetSize(); ++i)
        running += loaders[i]->GetState() == LoaderState::Loading;
    return running;
}

int CPrefetcher::LoadsAllowed() const {
    const int setting = TheOptions().maxConcurrentThreads;
    // Before any load has measured the line, the user's page tells roughly what it gives:
    // on a slow one the first loads of a session would otherwise share it too thinly.
    const uint32_t rate = lineRate != 0 ? lineRate : shownPageRate;
    if (rate == 0)
        return setting;
    const int shares = static_cast<int>(rate / kBytesPerSecondPerLoad);
    return std::clamp(shares, 1, std::max(setting, 1));
}

void CPrefetcher::ShareLessIfNothingArrived() {
    int stalled = 0;
    for (int i = 0; i < loaders.GetSize(); ++i) {
        const CBaseLoader* loader = loaders[i];
        stalled += loader->GetState() == LoaderState::Loading &&
                   loader->GetElapsedSinceStart() >= kStalledLoadMs;
    }
    if (stalled >= 2 && !arrivedSinceClick) {
        const uint32_t halved = kBytesPerSecondPerLoad * static_cast<uint32_t>(stalled / 2);
        if (lineRate == 0 || lineRate > halved)
            lineRate = halved;
    }
    arrivedSinceClick = false;
}

void CPrefetcher::MeasureShownPage(const CBaseLoader& finished) {
    if (!finished.IsSuccess() || finished.GetBytes() < kLineSampleMinBytes ||
        shownPageMs < kLineSampleMinMs || finished.GetUrlText() != shownPage)
        return;
    shownPageRate = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{finished.GetBytes()} * 1000u / shownPageMs, UINT32_MAX));
}

void CPrefetcher::MeasureLine(const CBaseLoader& finished) {
    if (lineRate == 0)
        MeasureShownPage(finished);
    const uint32_t ms = finished.GetElapsedMs();
    // An answer from a cache came over no line.
    if (finished.IsSuccess() && ms >= kLineSampleMinMs)
        arrivedSinceClick = true;
    if (!finished.IsSuccess() || finished.GetBytes() < kLineSampleMinBytes || ms < kLineSampleMinMs)
        return;
    // The loads running beside this one had about the same share of the line.
    const uint64_t sharing = static_cast<uint64_t>(CountRunningLoaders()) + 1;
    const uint64_t sample = uint64_t{finished.GetBytes()} * 1000u * sharing / ms;
    const uint64_t rate = lineRate == 0 ? sample : (uint64_t{lineRate} * 3 + sample) / 4;
    lineRate = static_cast<uint32_t>(std::min<uint64_t>(rate, UINT32_MAX));
}

bool CPrefetcher::HasFreeSlot() const {
    if (CountRunningLoaders() >= LoadsAllowed())
        return false;
    if (loaders.GetSize() < TheOptions().maxConcurrentThreads)
        return true;
    for (int i = 0; i < loaders.GetSize(); ++i) {
        if (loaders[i]->GetState() == LoaderState::Idle)
            return true;
    }
    return false;
}

bool CPrefetcher::LoadGateOpen() {
    const COptions& options = TheOptions();
    const bool optimizer =
        options.modemCheckingEnabled && options.useLoadOptimizer && modem && modem->IsConnected();
    if (!optimizer)
        return !IsBrowserBusy();
    if (platform::TickCount() - lastStartTick < kOptimizerStartGapMs)
        return false;
    const int line = modem->RecentLoad();
    const int maxThreads = options.maxConcurrentThreads;
    const int slots = maxThreads > 0 ? loaders.GetSize() * 100 / maxThreads : 0;
    if (IsBrowserBusy())
        return slots < 50 && line < 40;
    return slots < 60 ? line < 60 : line < 50;
}

CPrefetchUrl* CPrefetcher::TakeRobotsUrl() {
    if (robotsUrl.empty())
        return nullptr;
    CPrefetchUrl* url = FindOrAddUrl(robotsUrl, false);
    robotsUrl.clear();
    // One that is loading already is not asked for twice; one the browser cannot load now
    // is asked for again at the next visit of its server.
    return url && url->state == UrlState::NotLoaded && CanLoadNow(*url) ? url : nullptr;
}

CPrefetchUrl* CPrefetcher::NextAllowedCandidate() {
    CFilter* filter = GetTheFilter();
    // The batch is refilled once at most: the loop ends after two batches whatever the
    // filter answers, even should a refill bring back what was just dropped.
    bool refilled = false;
    for (;;) {
        if (batch.IsEmpty()) {
            if (refilled)
                return nullptr;
            FillBatch();
            refilled = true;
        }
        CPrefetchUrl* candidate = batch.TakeFirst();
        if (!candidate)
            return nullptr;
        // A blocked candidate leaves the batch, stays NotLoaded and is kept out of the next
        // fills while the block lasts; one the browser cannot load now leaves it too, and
        // comes back at the next pass over the roots.
        if ((!filter || candidate->PassesFilter(*filter)) && CanLoadNow(*candidate))
            return candidate;
    }
}

void CPrefetcher::StartNextLoad() {
    if (!HasFreeSlot() || !LoadGateOpen())
        return;
    CPrefetchUrl* url = TakeRobotsUrl();
    const bool robots = url != nullptr;
    if (!robots)
        url = NextAllowedCandidate();
    if (!url)
        return;
    const int32_t maxBytes = TheOptions().maxFileSizeKb * 1024;
    CBaseLoader* loader = AcquireLoader();
    if (!loader || !loader->Start(url, url->isPage, robots, maxBytes)) {
        // Nothing started this tick: keep the URL first in line for the next one.
        if (robots)
            robotsUrl = url->url;
        else
            batch.AddFirst(url);
        return;
    }
    lastStartTick = platform::TickCount();
    PostUi(ui_code::LoaderStarted, nullptr, url->url);
    PostUi(ui_code::UrlLoadStarted, url);
}

CBaseLoader* CPrefetcher::AcquireLoader() {
    const int maxThreads = TheOptions().maxConcurrentThreads;
    for (int i = 0; i < loaders.GetSize(); ++i) {
        CBaseLoader* loader = loaders[i];
        if (loader->GetState() != LoaderState::Idle)
            continue;
        if (loaders.GetSize() <= maxThreads)
            return loader;
        // The setting was lowered: one idle loader goes per tick.
        loaders.Remove(loader);
        return nullptr;
    }
    if (loaders.GetSize() >= maxThreads)
        return nullptr;
    std::unique_ptr<CBaseLoader> created = CreateLoader();
    CBaseLoader* raw = created.get();
    loaders.Add(std::move(created));
    return raw;
}

void CPrefetcher::StopAllLoaders() {
    bool released = false;
    for (int i = 0; i < loaders.GetSize(); ++i) {
        CBaseLoader* loader = loaders[i];
        CPrefetchUrl* url = loader->GetUrl();
        if (loader->GetState() == LoaderState::Loading) {
            loader->Abort(false);
            released = true;
            continue;
        }
        // A result not yet read is dropped; its URL must not stay Loading for good.
        if (url && url->state == UrlState::Loading) {
            url->CancelLoading();
            released = true;
        }
        loader->ForgetUrl();
    }
    if (released)
        RequeueAborted();
    PostUi(ui_code::LoadersStopped, nullptr);
}

void CPrefetcher::RequeueAborted() {
    // A root may have been marked complete while these URLs were loading; a new pass over
    // all roots finds them again.
    roots.ClearComplete();
    roots.ClearVisited();
}
