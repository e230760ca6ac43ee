/*
 * Registers the helper library that suits the installed Internet Explorer and judges the outcome
 * by the state of the system, not by the entry's return value. InstallIeHelpers picks the file,
 * CallRegisterEntry runs its registration, and one of the two InPlace checks decides the message.
 * HelperLibraryDir finds a folder that can be passed in as the directory.
 */
#include "browser/helper_install.h"

#include "browser/exchange/ie_exchange.h"
#include "platform/base/error.h"
#include "platform/com/class_registry.h"
#include "platform/com/web_browser.h"
#include "platform/registry/registry.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

using namespace platform;

namespace {

constexpr const char* kIe4File = "libtw3ie4.so";
constexpr const char* kIe3File = "libtw3ie3.so";

/// Loads the library, calls its DllRegisterServer and lets it go; false when it cannot be
/// loaded or has no such entry.
bool CallRegisterEntry(const std::string& path) {
    // RTLD_NOW makes a library with unresolved symbols fail here, not in the middle of its
    // registration.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    auto entry = reinterpret_cast<DllEntryFn>(dlsym(library, "DllRegisterServer"));
    if (entry)
        entry();
    dlclose(library);
    return entry != nullptr;
}

bool Ie4HelperInPlace() {
    HKEY key = 0;
    std::string path = std::string(kBrowserHelperObjectsKey) + "\\" + FormatGuid(CLSID_Ie4Helper);
    if (RegOpenKey(HKEY_LOCAL_MACHINE, path, RegAccess::Read, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    ComPtr<IUnknown> object;
    return SUCCEEDED(
        CoCreateInstance(CLSID_Ie4Helper, nullptr, CLSCTX_ALL, IID_IUnknown, object.ReceiveVoid()));
}

// The two classes must stand in for each other; one direction alone does not count.
bool Ie3EmulationInPlace() {
    CLSID document, wrapper;
    CoGetTreatAsClass(CLSID_HTMLDocument, &document);
    CoGetTreatAsClass(CLSID_IE3Helper, &wrapper);
    return document == CLSID_IE3Helper && wrapper == CLSID_HTMLDocument;
}

} // namespace

std::string HelperLibraryDir() {
    if (const char* dir = std::getenv("TARNWICK_HELPER_DIR"); dir && *dir)
        return dir;
    char self[PATH_MAX];
    ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
    if (got <= 0)
        return ".";
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string dir(self, static_cast<size_t>(got));
    // /opt/tw/bin/prog becomes /opt/tw/bin, and the first candidate is then /opt/tw/bin/../lib.
    dir.erase(dir.rfind('/'));
    // In the build tree the libraries lie in lib beside the program's folder; installed, in
    // the program's own folder of the library directory.
    std::string built = dir + "/../lib";
    if (access((built + "/" + kIe4File).c_str(), F_OK) == 0)
        return built;
    return dir + "/../" TW_INSTALL_LIBDIR;
}

CHelperInstallResult InstallIeHelpers(const std::string& directory) {
    CHelperInstallResult result;
    int version = IeMajorVersion();
    if (version == 0)
        return result;
    // Set before loading, so that a 251 result still names the library; version 4 gives
    // libtw3ie4.so, version 3 gives libtw3ie3.so.
    result.file = version > 3 ? kIe4File : kIe3File;
    if (!CallRegisterEntry(directory + "/" + result.file)) {
        result.message = 251;
        return result;
    }
    bool inPlace = version > 3 ? Ie4HelperInPlace() : Ie3EmulationInPlace();
    result.message = inPlace ? 0 : 252;
    return result;
}
