#include "ui/startup/browser_install.h"

#include "app/errors/error_reporting.h"
#include "browser/helper_install.h"
#include "resources/string_table.h"

#include <string>

void InstallBrowserHelpers() {
    CHelperInstallResult result = InstallIeHelpers(HelperLibraryDir());
    if (result.message == 0)
        return;
    std::string text = resources::LoadString(result.message);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, result.file);
    ShowMessage(text, platform::MB_OK | platform::MB_ICONERROR);
}
