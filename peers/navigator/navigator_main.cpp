// navigator: the Netscape Navigator stand-in. Registers itself as an installed Navigator
// (with a profile holding prefs.js and bookmark.htm), serves the DDE service "NETSCAPE" and
// the network object, and runs a browsing script from standard input or a file.
#include "peers/common/stand_in_command_line.h"
#include "peers/navigator/nav_install.h"
#include "peers/navigator/nav_session.h"
#include "platform/com/apartment.h"

#include <cstdio>

namespace {

void Usage(std::FILE* out) {
    std::fprintf(out, "usage: navigator [--register] [--script FILE]\n"
                      "  Runs a browsing script (standard input unless FILE is given):\n"
                      "    open | navigate URL | click N|URL | wait MS | close | images on|off |\n"
                      "    stall | quit\n"
                      "  and prints \"page URL cache|network|failed MS ms\" for every page.\n"
                      "  --register  only write the registry entries and the profile\n");
}

} // namespace

int main(int argc, char** argv) {
    CStandInCommandLine commandLine("navigator", {}, Usage);
    int status = 0;
    if (!commandLine.Parse(argc, argv, status))
        return status;
    CNavProfile profile;
    if (!PrepareProfile(profile) || !RegisterNavigator(commandLine.SelfPath(), profile)) {
        std::fprintf(stderr, "navigator: cannot write the profile or the registry\n");
        return 1;
    }
    if (commandLine.RegisterOnly())
        return 0;
    int fd = 0;
    if (!commandLine.OpenScript(fd))
        return 1;
    if (platform::FAILED(platform::CoInitialize())) {
        std::fprintf(stderr, "navigator: cannot initialise component objects\n");
        return 1;
    }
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
