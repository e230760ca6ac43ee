// tw_host_manifest chromium|firefox HOST_PATH OUT: writes the bridge's host manifest for a
// bridge installed at HOST_PATH, for the package's system-wide copies of it.
#include "browser/bridge_install.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const std::string browser = argc == 4 ? argv[1] : "";
    if (browser != "chromium" && browser != "firefox") {
        std::fprintf(stderr, "usage: tw_host_manifest chromium|firefox HOST_PATH OUT\n");
        return 2;
    }
    const auto which = browser == "chromium" ? CBridgeInstall::Browser::Chromium
                                             : CBridgeInstall::Browser::Firefox;
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << CBridgeInstall::ManifestText(which, argv[2]);
    out.close();
    if (!out) {
        std::fprintf(stderr, "tw_host_manifest: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
