// The start-up installation of the Internet Explorer helper, as the user sees it: a box with
// the message of the failure, and none when all is well or no Internet Explorer is installed.
#include "ui/startup/browser_install.h"

#include "platform/base/error.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void SetIeVersion(const char* version) {
    platform::HKEY key = 0;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE,
                                     "Software\\Microsoft\\Internet Explorer", &key),
              platform::ERROR_SUCCESS);
    platform::RegSetString(key, "Version", version);
    platform::RegCloseKey(key);
}

TEST(BrowserInstall, AMissingHelperIsReportedWithMessage251) {
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scoped(desktop);
    setenv("TARNWICK_HELPER_DIR", "/nonexistent", 1);
    InstallBrowserHelpers(); // no Internet Explorer: nothing to do, nothing to say
    EXPECT_TRUE(desktop.Boxes().empty());

    SetIeVersion("5.50.4522.1800");
    InstallBrowserHelpers();
    ASSERT_EQ(desktop.Boxes().size(), 1u);
    EXPECT_EQ(desktop.Boxes()[0].text,
              "Could not find file libtw3ie4.so required to communicate with Internet Explorer. "
              "Reinstall Tarnwick or Prefetch will not work properly.");
    EXPECT_EQ(desktop.Boxes()[0].flags & platform::MB_ICONERROR, platform::MB_ICONERROR);
    unsetenv("TARNWICK_HELPER_DIR");
}

} // namespace
