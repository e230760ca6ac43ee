/*
 * Looks up browser programs in text values under HKLM and starts one by its path. Both lookups
 * read through one helper that treats an empty value like a missing one, so a true result comes
 * with a path that is not empty. They consult the registry alone, not the disk.
 */
#include "ui/main_dialog/browser_start.h"

#include "app/lib_registry.h"
#include "platform/desktop/launcher.h"

#include <algorithm>

namespace {

constexpr const char* kIePathKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
constexpr const char* kNetscapeKey = "Software\\Netscape\\Netscape Navigator";
constexpr const char* kNetscapeProgram = "Program/netscape";

bool ReadMachineText(const std::string& key, const std::string& name, std::string& text) {
    CLibRegistry registry;
    return registry.OpenRead(platform::HKEY_LOCAL_MACHINE, key) && registry.ReadText(name, text) &&
           !text.empty();
}

} // namespace

bool InternetExplorerProgram(std::string& path) {
    return ReadMachineText(kIePathKey, "", path);
}

bool NetscapeProgram(std::string& path) {
    std::string directory;
    // The key without a version wins. Otherwise CurrentVersion names the subkey: "4.7" leads to
    // "Netscape Navigator\4.7\Main".
    if (!ReadMachineText(std::string(kNetscapeKey) + "\\Main", "Install Directory", directory)) {
        std::string version;
        if (!ReadMachineText(kNetscapeKey, "CurrentVersion", version) ||
            !ReadMachineText(std::string(kNetscapeKey) + "\\" + version + "\\Main",
                             "Install Directory", directory))
            return false;
    }
    std::replace(directory.begin(), directory.end(), '\\', '/');
    // There is a last character to look at, since empty text was refused above. "C:\Netscape" ends
    // up as "C:/Netscape/Program/netscape".
    if (directory.back() != '/')
        directory += '/';
    path = directory + kNetscapeProgram;
    return true;
}

bool StartBrowserProgram(const std::string& path, std::string& errorText) {
    int exitCode = 0;
    return platform::RunDetached({path}, platform::ChildWait::Background, exitCode, errorText);
}
