#include "monitor/modem_logging.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "monitor/perf_95.h"
#include "platform/base/error.h"
#include "platform/desktop/desktop.h"
#include "platform/registry/registry.h"

#include <cstdio>
#include <vector>

namespace {

// The modems' subkey names; false when the class key cannot be opened or listed.
bool ListModems(std::vector<std::string>& names) {
    platform::HKEY modemClass = 0;
    if (platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE, CPerf95::kModemClassKey,
                               &modemClass) != platform::ERROR_SUCCESS)
        return false;
    const bool listed = platform::RegListKeys(modemClass, names) == platform::ERROR_SUCCESS;
    platform::RegCloseKey(modemClass);
    return listed;
}

std::string ModemPath(const std::string& name) {
    return std::string(CPerf95::kModemClassKey) + "\\" + name;
}

// Where the modem logs go: the data directory stands for the system directory here.
std::string LogDirectory() {
    std::string dir = TheOptions().dmDataDirectory;
    // The empty case is settled first because back() on an empty string is undefined. A directory
    // such as /data/logs becomes /data/logs/, so a file name can be appended directly.
    if (dir.empty())
        dir = "/tmp";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

} // namespace

bool CModemLogging::IsNeeded(bool& error) const {
    std::vector<std::string> names;
    if (!ListModems(names)) {
        // Reported as needed so that Check does not return early and can show the error message.
        error = true;
        return true;
    }
    bool needed = false;
    for (const std::string& name : names) {
        platform::HKEY key = 0;
        if (platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE, ModemPath(name), &key) !=
            platform::ERROR_SUCCESS) {
            error = true;
            continue;
        }
        std::vector<uint8_t> logging;
        // Logging counts as off when the value is missing, empty or starts with a zero byte.
        if (platform::RegGetBinary(key, "Logging", logging) != platform::ERROR_SUCCESS ||
            logging.empty() || logging[0] == 0)
            needed = true;
        platform::RegCloseKey(key);
    }
    return needed;
}

bool CModemLogging::TurnOn() const {
    std::vector<std::string> names;
    if (!ListModems(names))
        return false;
    bool ok = true;
    for (size_t i = 0; i < names.size(); ++i) {
        platform::HKEY key = 0;
        if (platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE, ModemPath(names[i]), &key) !=
            platform::ERROR_SUCCESS) {
            ok = false;
            continue;
        }
        // The write stands before "&& ok" so that it is carried out even after an earlier failure;
        // in the other order the remaining modems would be skipped.
        ok = platform::RegSetBinary(key, "Logging", {1}) == platform::ERROR_SUCCESS && ok;
        std::string path;
        // A path already set is kept. Otherwise the modem's position in the list names the file,
        // so the third modem gets ModemLog2.txt.
        if (platform::RegGetString(key, "LoggingPath", path) != platform::ERROR_SUCCESS) {
            char file[64];
            std::snprintf(file, sizeof file, "ModemLog%d.txt", static_cast<int>(i));
            ok = platform::RegSetString(key, "LoggingPath", LogDirectory() + file) ==
                     platform::ERROR_SUCCESS &&
                 ok;
        }
        platform::RegCloseKey(key);
    }
    return ok;
}

void CModemLogging::Check() {
    bool error = false;
    if (!IsNeeded(error) || !TheOptions().modemLoggingPrompt)
        return;
    // With an unreadable key the state of the modems is not fully known, so the error is shown in
    // place of the offer.
    if (error) {
        ShowMessageId(234, platform::MB_OK, platform::MB_ICONERROR);
        return;
    }
    bool dontAsk = false;
    const int answer = ShowTimedMessageWithOptionId(
        232, platform::MB_YESNO, platform::MB_ICONWARNING, "Don't ask me again", dontAsk);
    // Stored before the answer is looked at, so the choice holds for Yes and No alike.
    if (dontAsk)
        TheOptions().modemLoggingPrompt = 0;
    if (answer != platform::IDYES)
        return;
    if (TurnOn())
        ShowMessageId(233, platform::MB_OK, platform::MB_ICONWARNING);
    else
        ShowMessageId(234, platform::MB_OK, platform::MB_ICONERROR);
}
