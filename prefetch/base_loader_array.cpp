#include "prefetch/base_loader_array.h"

#include "prefetch/base_loader.h"

#include <algorithm>

CBaseLoaderArray::CBaseLoaderArray() = default;

CBaseLoaderArray::~CBaseLoaderArray() {
    for (const auto& loader : loaders)
        loader->RequestExit();
    bool waited = false;
    for (const auto& loader : loaders) {
        // One shared grace period: the first wait takes it, the others only look.
        bool ended = loader->WaitForExit(waited ? 0 : kShutdownWaitMs);
        waited = true;
        if (!ended)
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
