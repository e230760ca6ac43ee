// iexplore: the Internet Explorer stand-in. Registers itself as an installed Internet
// Explorer, then runs a browsing script from standard input or a file, loading the browser
// helper objects of the registry into every window (or, in the Internet Explorer 3 mode,
// showing each page in an HTML document object) and reporting every page.
#include "peers/common/stand_in_command_line.h"
#include "peers/ie/html_document.h"
#include "peers/ie/ie_install.h"
#include "peers/ie/ie_session.h"
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"

#include <cstdio>

namespace {

void Usage(std::FILE* out) {
    std::fprintf(out, "usage: iexplore [--ie3] [--register] [--script FILE]\n"
                      "  Runs a browsing script (standard input unless FILE is given):\n"
                      "    open | navigate URL | click N|URL | wait MS | close | quit\n"
                      "  and prints \"page URL cache|network|failed MS ms\" for every page.\n"
                      "  --ie3       behave as Internet Explorer 3 (no helper objects; each\n"
                      "              page is shown in an HTML document object)\n"
                      "  --register  only write the registry entries of an installed browser\n");
}

} // namespace

int main(int argc, char** argv) {
    CStandInCommandLine commandLine("iexplore", {"--ie3"}, Usage);
    int status = 0;
    if (!commandLine.Parse(argc, argv, status))
        return status;
    const bool ie3 = commandLine.Has("--ie3");
    if (!RegisterStandIn(commandLine.SelfPath(), ie3)) {
        std::fprintf(stderr, "iexplore: cannot write the registry\n");
        return 1;
    }
    if (commandLine.RegisterOnly())
        return 0;
    int fd = 0;
    if (!commandLine.OpenScript(fd))
        return 1;
    if (platform::FAILED(platform::CoInitialize())) {
        std::fprintf(stderr, "iexplore: cannot initialise component objects\n");
        return 1;
    }
    platform::DWORD documentClass = 0;
    if (ie3)
        RegisterHtmlDocumentClass(&documentClass);
    {
        CIeSession session(ie3 ? CIeSession::Mode::Ie3 : CIeSession::Mode::Ie4, stdout);
        status = session.RunScript(fd);
    }
    if (documentClass)
        platform::CoRevokeClassObject(documentClass);
    platform::CoUninitialize();
    return status;
}
