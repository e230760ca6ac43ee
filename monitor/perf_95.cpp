/*
 * Finds the installed modems in the registry once, at construction, and on each sample adds up
 * their dynamic statistics. The modem's model text links the two steps: it is read from the class
 * key and then forms the name of the statistic. A modem added later is not seen by an existing
 * object.
 */
#include "monitor/perf_95.h"

#include "platform/base/error.h"
#include "platform/registry/registry.h"

#include <cstdio>

namespace {

// Leaves value untouched when the read fails.
bool ReadDword(platform::HKEY key, const std::string& name, uint32_t& value) {
    platform::DWORD read = 0;
    if (platform::RegGetDword(key, name, read) != platform::ERROR_SUCCESS)
        return false;
    value = read;
    return true;
}

// Joins the two parts, so model "M1" gives "M1\ReceiveRate"; the result is cut at 1023 characters.
std::string StatName(const std::string& model, const char* counter) {
    char name[1024];
    std::snprintf(name, sizeof name, "%s%s", model.c_str(), counter);
    return name;
}

} // namespace

// If the class key cannot be opened the list stays empty, and Sample then reports zero bytes as
// long as the statistics key opens.
CPerf95::CPerf95() {
    platform::HKEY modemClass = 0;
    if (platform::RegOpenKey(platform::HKEY_LOCAL_MACHINE, kModemClassKey,
                             platform::RegAccess::Read, &modemClass) != platform::ERROR_SUCCESS)
        return;
    std::vector<std::string> names;
    platform::RegListKeys(modemClass, names);
    for (const std::string& name : names) {
        platform::HKEY key = 0;
        if (platform::RegOpenKey(modemClass, name, platform::RegAccess::Read, &key) !=
            platform::ERROR_SUCCESS)
            continue;
        auto modem = std::make_unique<CPerf95Modem>();
        modem->key = name;
        // A subkey without a model is dropped, since its statistics could not be named. The port
        // and the logging flag are optional.
        if (platform::RegGetString(key, "Model", modem->model) == platform::ERROR_SUCCESS) {
            platform::RegGetString(key, "AttachedTo", modem->port);
            std::vector<uint8_t> logging;
            if (platform::RegGetBinary(key, "Logging", logging) == platform::ERROR_SUCCESS)
                modem->logging = !logging.empty() && logging[0] != 0;
            modems.push_back(std::move(modem));
        }
        // Reached for kept and dropped subkeys alike, so every opened key is closed.
        platform::RegCloseKey(key);
    }
    platform::RegCloseKey(modemClass);
}

bool CPerf95::Sample(uint32_t& received, uint32_t& transmitted, uint32_t& receivedPerSec,
                     uint32_t& transmittedPerSec) {
    received = transmitted = receivedPerSec = transmittedPerSec = 0;
    platform::HKEY stats = 0;
    if (platform::RegOpenKey(platform::HKEY_DYN_DATA, "PerfStats\\StatData",
                             platform::RegAccess::Read, &stats) != platform::ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (const auto& modem : modems) {
        uint32_t in = 0, out = 0;
        // One unreadable modem fails the whole sample; the sums then hold only the modems before
        // it.
        if (!ReadDword(stats, StatName(modem->model, "\\ReceiveRate"), in) ||
            !ReadDword(stats, StatName(modem->model, "\\SendRate"), out)) {
            ok = false;
            break;
        }
        received += in;
        transmitted += out;
    }
    platform::RegCloseKey(stats);
    return ok;
}
