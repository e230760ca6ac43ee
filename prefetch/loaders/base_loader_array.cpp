/*
 * Owns the loaders and stops their workers before freeing them: the destructor and Remove request
 * exit, wait for a limited time, then kill what still runs. Delete frees a loader with no request
 * or wait.
 */
#include "prefetch/loaders/base_loader_array.h"

#include "platform/base/clock.h"
#include "prefetch/loaders/base_loader.h"

#include <algorithm>

CBaseLoaderArray::CBaseLoaderArray() = default;

CBaseLoaderArray::~CBaseLoaderArray() {
    // Asking all before waiting on one lets the workers wind down side by side.
    for (const auto& loader : loaders)
        loader->RequestExit();
    // One grace period shared by all: each loader gets what is left of it.
    const uint32_t start = platform::TickCount();
    for (const auto& loader : loaders) {
        uint32_t spent = platform::TickCount() - start;
        // Once the time is used up, later loaders get 0 and are killed unless already ended.
        uint32_t left = spent < kShutdownWaitMs ? kShutdownWaitMs - spent : 0;
        if (!loader->WaitForExit(left))
            loader->Kill();
    }
}

void CBaseLoaderArray::Add(std::unique_ptr<CBaseLoader> loader) {
    if (loader)
        loaders.push_back(std::move(loader));
}

bool CBaseLoaderArray::Remove(CBaseLoader* loader) {
    auto it = std::find_if(loaders.begin(), loaders.end(),
                           [loader](const auto& entry) { return entry.get() == loader; });
    if (it == loaders.end())
        return false;
    loader->RequestExit();
    if (!loader->WaitForExit(kRemoveWaitMs))
        loader->Kill();
    // Destroys the loader; the caller's pointer dangles from here.
    loaders.erase(it);
    return true;
}

bool CBaseLoaderArray::Delete(CBaseLoader* loader) {
    auto it = std::find_if(loaders.begin(), loaders.end(),
                           [loader](const auto& entry) { return entry.get() == loader; });
    if (it == loaders.end())
        return false;
    loaders.erase(it);
    return true;
}
