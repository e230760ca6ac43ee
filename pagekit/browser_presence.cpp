/*
 * Tells installed browsers by opening a registry key read-only, so asking neither starts a browser
 * nor creates its automation object.
 */
#include "pagekit/browser_presence.h"

#include "app/lib_registry.h"

#include <string>

namespace {

bool IsClassRegistered(const std::string& progId) {
    CLibRegistry key;
    return key.OpenRead(platform::HKEY_CLASSES_ROOT, progId + "\\CLSID");
}

} // namespace

bool IsIePresent() {
    return IsClassRegistered("InternetExplorer.Application");
}

bool IsNsPresent() {
    return IsClassRegistered("Netscape.Network.1");
}
