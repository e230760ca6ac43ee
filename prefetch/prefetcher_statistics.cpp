// CPrefetcher: hits, pages loaded and the time prefetching saved the user.
#include "prefetch/prefetcher.h"

#include "app/lib_registry_codec.h"
#include "app/options.h"
#include "platform/base/error.h"
#include "platform/registry/registry.h"

#include <numeric>

namespace {

constexpr const char* kTotalTimeSaved = "Total time saved";

/// Applies `update` to the stored total (seconds, as text in the C locale) under the settings
/// key; the total is skipped when the key cannot be opened.
template <typename Update> void UpdateTotalTimeSaved(Update update) {
    platform::HKEY key = 0;
    const std::string path = std::string(kSettingsRoot) + "Main";
    if (platform::RegCreateKey(platform::HKEY_CURRENT_USER, path, &key) != platform::ERROR_SUCCESS)
        return;
    std::string text;
    double total = 0;
    if (platform::RegGetString(key, kTotalTimeSaved, text) == platform::ERROR_SUCCESS &&
        lib_registry::DecodeReal(text, total) != platform::ERROR_SUCCESS)
        total = 0;
    platform::RegSetString(key, kTotalTimeSaved, lib_registry::EncodeReal(update(total)));
    platform::RegCloseKey(key);
}

} // namespace

void CPrefetcher::RecordTimeSaved(int ms) {
    recentSavings.push_back(ms);
    if (recentSavings.size() > kRecentSavings)
        recentSavings.pop_front();
    UpdateTotalTimeSaved([ms](double total) { return total + ms * 0.001; });
}

double CPrefetcher::GetPageSpeedIncrease() const {
    if (recentSavings.empty())
        return 0;
    double sum = std::accumulate(recentSavings.begin(), recentSavings.end(), 0.0);
    return sum / static_cast<double>(recentSavings.size()) * 0.001;
}

void CPrefetcher::ResetStatistics() {
    prefetchedHits = 0;
    pagesLoadedByProgram = 0;
    pagesLoadedByUser = 0;
    recentSavings.clear();
    UpdateTotalTimeSaved([](double) { return 0.0; });
}
