/*
 * Holds what the system families share: refreshing, the test for untouched settings, error
 * recording and the choice of implementation.
 */
#include "optimize/tcpip_optimizator.h"

#include "app/lib_registry.h"
#include "app/url_helpers.h"
#include "optimize/tcpip_optimizator_95.h"
#include "optimize/tcpip_optimizator_nt.h"

#include <algorithm>

bool CTcpipOptimizator::Refresh() {
    return DetectAdapters() && ReadSettings();
}

bool CTcpipOptimizator::IsNotOptimized() const {
    const bool noSetting =
        std::all_of(settings.begin(), settings.end(), [](int32_t value) { return value == -1; });
    // An empty adapter list passes this test, so the global settings alone decide then.
    return noSetting && std::all_of(adapters.begin(), adapters.end(),
                                    [](const auto& adapter) { return adapter->mtu == -1; });
}

bool CTcpipOptimizator::FailFrom(const CLibRegistry& key) {
    return Fail(key.GetErrorText());
}

// Returning false lets callers record the reason and leave in one statement.
bool CTcpipOptimizator::Fail(const std::string& text) {
    lastError = text;
    return false;
}

std::unique_ptr<CTcpipOptimizator> CTcpipOptimizator::ForThisSystem() {
    if (IsWindowsNT())
        return std::make_unique<CTcpipOptimizatorNt>();
    return std::make_unique<CTcpipOptimizator95>();
}
