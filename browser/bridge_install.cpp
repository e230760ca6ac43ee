#include "browser/bridge_install.h"

#include "bridge/bridge_host.h"
#include "bridge/json_value.h"
#include "platform/kernel/file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

std::string ManifestPath(const std::string& dir) {
    return dir + "/" + CBridgeInstall::kHostName + ".json";
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

} // namespace

std::string CBridgeInstall::UserManifestDir(Browser browser) {
    if (browser == Browser::Firefox)
        return HomeFolder() + "/.mozilla/native-messaging-hosts";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base = config && *config ? config : HomeFolder() + "/.config";
    return base + "/chromium/NativeMessagingHosts";
}

std::string CBridgeInstall::SystemManifestDir(Browser browser) {
    return browser == Browser::Firefox ? "/usr/lib/mozilla/native-messaging-hosts"
                                       : "/etc/chromium/native-messaging-hosts";
}

std::string CBridgeInstall::ManifestText(Browser browser, const std::string& hostPath) {
    CJsonValue manifest = CJsonValue::Object();
    manifest.Set("name", CJsonValue::String(kHostName))
        .Set("description", CJsonValue::String("Tarnwick browser bridge"))
        .Set("path", CJsonValue::String(hostPath))
        .Set("type", CJsonValue::String("stdio"));
    CJsonValue allowed = CJsonValue::Array();
    if (browser == Browser::Chromium) {
        allowed.Append(CJsonValue::String(std::string("chrome-extension://") +
                                          bridge_origin::kChromiumId + "/"));
        manifest.Set("allowed_origins", allowed);
    } else {
        allowed.Append(CJsonValue::String(bridge_origin::kGeckoId));
        manifest.Set("allowed_extensions", allowed);
    }
    return manifest.Serialize() + "\n";
}

std::string CBridgeInstall::FindBridge() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    const std::filesystem::path dir = self.parent_path();
    // Installed: bin/tarnwick and lib/tarnwick/tarnwick-bridge; in the build tree the bridge
    // has a folder of its own.
    for (const auto& candidate :
         {dir / ".." / TW_INSTALL_LIBDIR / "tarnwick-bridge", dir / "tarnwick-bridge",
          dir / ".." / "bridge" / "tarnwick-bridge"}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return std::filesystem::weakly_canonical(candidate, ec).string();
    }
    return {};
}

std::string CBridgeInstall::FindExtension() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path installed =
            self.parent_path() / ".." / "share" / "tarnwick" / "extension";
        if (std::filesystem::is_regular_file(installed / "manifest.json", ec))
            return std::filesystem::weakly_canonical(installed, ec).string();
    }
    if (std::filesystem::is_regular_file(TW_SOURCE_EXTENSION_DIR "/manifest.json", ec))
        return TW_SOURCE_EXTENSION_DIR;
    return {};
}

bool CBridgeInstall::IsBrowserInstalled(Browser browser) {
    const char* const chromium[] = {"/usr/bin/chromium", "/usr/lib/chromium/chromium"};
    const char* const firefox[] = {"/usr/bin/firefox-esr", "/usr/bin/firefox"};
    for (const char* path : browser == Browser::Chromium ? chromium : firefox) {
        if (::access(path, X_OK) == 0)
            return true;
    }
    return false;
}

bool CBridgeInstall::Install(Browser browser, const std::string& dir, const std::string& hostPath,
                             std::string& error) {
    if (hostPath.empty() || hostPath[0] != '/') {
        error = "The bridge program was not found beside Tarnwick.";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "Cannot create " + dir + ": " + ec.message();
        return false;
    }
    if (!platform::WriteWholeFile(ManifestPath(dir), ManifestText(browser, hostPath))) {
        error = "Cannot write " + ManifestPath(dir) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CBridgeInstall::Remove(const std::string& dir, std::string& error) {
    if (::unlink(ManifestPath(dir).c_str()) == 0 || errno == ENOENT)
        return true;
    error = "Cannot delete " + ManifestPath(dir) + ": " + std::strerror(errno);
    return false;
}

bool CBridgeInstall::IsInstalled(const std::string& dir) {
    std::ifstream in(ManifestPath(dir));
    if (!in)
        return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CJsonValue manifest;
    std::string path;
    return manifest.Parse(text) && manifest.GetString("path", path) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string CBridgeInstall::UserStep(Browser browser, bool forAll) {
    if (forAll && browser == Browser::Firefox)
        return "A new Firefox profile has the extension from its first start. A profile that is "
               "older than the package gets it once Firefox, closed, finds no addonStartup.json.lz4 "
               "in the profile's folder: remove that file and start Firefox again.";
    if (forAll)
        return "Chromium has the extension from its next start (chrome://extensions lists it; "
               "it can be turned off there).";
    if (browser == Browser::Firefox)
        return "In Firefox, open about:debugging, choose \"This Firefox\", \"Load Temporary "
               "Add-on\" and pick manifest.json in the extension folder.";
    return "In Chromium, open chrome://extensions, turn on Developer mode, choose \"Load "
           "unpacked\" and pick the extension folder.";
}
