#include "browser/prefetcher_ie.h"

#include "prefetch/ie_loader.h"

CPrefetcherIe::CPrefetcherIe() {
    windowTitle = kWindowTitle;
}

CPrefetcherIe::~CPrefetcherIe() = default;

bool CPrefetcherIe::Start(platform::HWND notify) {
    // FIXME: track the Internet Explorer windows (exchange area, event keys, running object table).
    return CPrefetcher::Start(notify);
}

std::unique_ptr<CBaseLoader> CPrefetcherIe::CreateLoader() {
    auto loader = std::make_unique<CIeLoader>();
    if (!loader->IsWorkerReady())
        return nullptr;
    return loader;
}

bool CPrefetcherIe::IsBrowserBusy() {
    return false;
}
