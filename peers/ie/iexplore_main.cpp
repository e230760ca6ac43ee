// iexplore: the Internet Explorer stand-in. Registers itself as an installed Internet
// Explorer, then runs a browsing script from standard input or a file, loading the browser
// helper objects of the registry into every window (or, in the Internet Explorer 3 mode,
// showing each page in an HTML document object) and reporting every page.
#include "peers/ie/html_document.h"
#include "peers/ie/ie_install.h"
#include "peers/ie/ie_session.h"
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Usage(std::FILE* out) {
    std::fprintf(out, "usage: iexplore [--ie3] [--register] [--script FILE]\n"
                      "  Runs a browsing script (standard input unless FILE is given):\n"
                      "    open | navigate URL | click N | wait MS | close | quit\n"
                      "  and prints \"page URL cache|network|failed MS ms\" for every page.\n"
                      "  --ie3       behave as Internet Explorer 3 (no helper objects; each\n"
                      "              page is shown in an HTML document object)\n"
                      "  --register  only write the registry entries of an installed browser\n");
}

std::string SelfPath() {
    char path[PATH_MAX];
    ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<size_t>(got)) : "iexplore";
}

} // namespace

int main(int argc, char** argv) {
    bool ie3 = false;
    bool registerOnly = false;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--ie3") {
            ie3 = true;
        } else if (arg == "--register") {
            registerOnly = true;
        } else if (arg == "--script" && i + 1 < argc) {
            script = argv[++i];
        } else {
            Usage(arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    if (!RegisterStandIn(SelfPath(), ie3)) {
        std::fprintf(stderr, "iexplore: cannot write the registry\n");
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
        std::fprintf(stderr, "iexplore: cannot initialise component objects\n");
        return 1;
    }
    platform::DWORD documentClass = 0;
    if (ie3)
        RegisterHtmlDocumentClass(&documentClass);
    int status = 0;
    {
        CIeSession session(ie3 ? CIeSession::Mode::Ie3 : CIeSession::Mode::Ie4, stdout);
        status = session.RunScript(fd);
    }
    if (documentClass)
        platform::CoRevokeClassObject(documentClass);
    platform::CoUninitialize();
    return status;
}
