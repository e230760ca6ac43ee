/*
 * Gathers the registry entries in one list and writes them as a batch, so that programs looking
 * for the browser by automation name or by App Paths are led to the given executable.
 */
#include "peers/ie/ie_install.h"

#include "platform/base/error.h"
#include "platform/com/web_browser.h"
#include "platform/registry/registry.h"

using namespace platform;

namespace {

constexpr CLSID CLSID_InternetExplorer{0x0002DF01, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

RegBatchValue Text(const std::string& name, const std::string& value) {
    return {name, REG_SZ, value};
}

} // namespace

bool RegisterStandIn(const std::string& executable, bool ie3) {
    std::string app = "CLSID\\" + FormatGuid(CLSID_InternetExplorer);
    // A client goes from the automation name to its CLSID subkey and from there to LocalServer32,
    // so these entries must agree on the class identifier. The HTML document class gets a name but
    // no server entry here.
    std::vector<RegBatchKey> keys = {
        {HKEY_CLASSES_ROOT, "InternetExplorer.Application", {Text("", "Internet Explorer")}},
        {HKEY_CLASSES_ROOT,
         "InternetExplorer.Application\\CLSID",
         {Text("", FormatGuid(CLSID_InternetExplorer))}},
        {HKEY_CLASSES_ROOT, app, {Text("", "Internet Explorer")}},
        {HKEY_CLASSES_ROOT, app + "\\LocalServer32", {Text("", executable)}},
        {HKEY_CLASSES_ROOT, app + "\\ProgID", {Text("", "InternetExplorer.Application")}},
        {HKEY_CLASSES_ROOT,
         "CLSID\\" + FormatGuid(CLSID_HTMLDocument),
         {Text("", "HTML Document")}},
        {HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
         {Text("", executable)}},
        {HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Internet Explorer",
         {Text("Version", ie3 ? "3.02" : "5.50.4522.1800")}},
    };
    // Of all the values only Version depends on `ie3`, so a later run in the other mode overwrites
    // it.
    return RegWriteBatch(keys) == ERROR_SUCCESS;
}
