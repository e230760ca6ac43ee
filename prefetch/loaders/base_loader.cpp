#include "prefetch/loaders/base_loader.h"

#include "platform/base/clock.h"
#include "prefetch/queue/prefetch_url.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

CBaseLoader::CBaseLoader() : startTick(platform::TickCount()) {}

CBaseLoader::~CBaseLoader() {
    if (fileHandle >= 0)
        ::close(fileHandle);
    if (!tempPath.empty())
        std::remove(tempPath.c_str());
}

bool CBaseLoader::Start(CPrefetchUrl* job, bool page, bool robots, int32_t limitBytes) {
    if (!HasWorker() || !job)
        return false;
    url = job;
    job->MarkLoading();
    isPage = page ? 1 : 0;
    isRobots = robots ? 1 : 0;
    maxBytes = limitBytes;
    bytes = 0;
    statusCode = 0;
    success = 0;
    urlText = job->url;
    title.clear();
    frames.clear();
    links.clear();
    images.clear();
    nextPages.clear();
    errorKind = 0;
    control = Run;
    elapsedMs = 0;
    startTick = platform::TickCount();
    state = LoaderState::Loading;
    WakeWorker();
    return true;
}

void CBaseLoader::Abort(bool timeoutMark) {
    control = AbortJob;
    stopTick = platform::TickCount();
    // Only a job still running has something to stop. One that has just ended stays
    // Finished (its result is dropped, as the URL is forgotten below), and a worker that is
    // gone stays Exited: either way the prefetcher deals with the loader at its next round,
    // instead of waiting for a stop that will never come.
    if (state == LoaderState::Loading)
        state = LoaderState::Stopping;
    if (timeoutMark)
        errorKind = loader_error::TimedOut;
    if (url)
        url->CancelLoading();
    url = nullptr;
}

void CBaseLoader::RequestExit() {
    control = EndThread;
    stopTick = platform::TickCount();
    state = LoaderState::Stopping;
    WakeWorker();
}

void CBaseLoader::Kill() {
    state = LoaderState::Exited;
}

bool CBaseLoader::WaitForExit(platform::DWORD) {
    return state == LoaderState::Exited;
}

uint32_t CBaseLoader::GetElapsedSinceStart() const {
    return platform::TickCount() - startTick;
}

uint32_t CBaseLoader::GetElapsedSinceStop() const {
    return platform::TickCount() - stopTick;
}

bool CBaseLoader::ReadFile(std::string& text) {
    if (state == LoaderState::Loading || tempPath.empty())
        return false;
    std::ifstream in(tempPath, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && !text.empty();
}
