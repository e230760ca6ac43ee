// navigator: the Netscape Navigator stand-in. Registers itself as an installed Navigator
// (with a profile holding prefs.js and bookmark.htm), serves the DDE service "NETSCAPE" and
// the network object, and runs a browsing script from standard input or a file.
#include "peers/navigator/nav_install.h"
#include "peers/navigator/nav_session.h"
#include "platform/com/apartment.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

void Usage(std::FILE* out) {
    std::fprintf(out, "usage: navigator [--register] [--script FILE]\n"
                      "  Runs a browsing script (standard input unless FILE is given):\n"
                      "    open | navigate URL | click N | wait MS | close | images on|off |\n"
                      "    stall | quit\n"
                      "  and prints \"page URL cache|network|failed MS ms\" for every page.\n"
                      "  --register  only write the registry entries and the profile\n");
}

std::string SelfPath() {
    char path[PATH_MAX];
    ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<size_t>(got)) : "navigator";
}

} // namespace

int main(int argc, char** argv) {
    bool registerOnly = false;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--register") {
            registerOnly = true;
        } else if (arg == "--script" && i + 1 < argc) {
            script = argv[++i];
        } else {
            Usage(arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    CNavProfile profile;
    if (!PrepareProfile(profile) || !RegisterNavigator(SelfPath(), profile)) {
        std::fprintf(stderr, "navigator: cannot write the profile or the registry\n");
        return 1;
    }
    if (registerOnly)
        return 0;
    int fd = script.empty() ? 0 : open(script.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(script.c_str());
        return 1;
    }
    if (platform::FAILED(platform::CoInitialize())) {
        std::fprintf(stderr, "navigator: cannot initialise component objects\n");
        return 1;
    }
    int status = 0;
    {
        CNavSession session(profile, stdout);
        if (!session.Start()) {
            std::fprintf(stderr, "navigator: another Navigator is running\n");
            status = 1;
        } else {
            std::printf("ready\n");
            std::fflush(stdout);
            status = session.RunScript(fd);
        }
    }
    platform::CoUninitialize();
    return status;
}
