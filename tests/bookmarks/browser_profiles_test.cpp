/*
 * Checks how browser profiles are found below the home folder and how a lock link tells whether a
 * profile is in use. Both tests lay out real folders, files and symbolic links in a temporary
 * directory and then query the profile classes. The search depends on environment variables, so a
 * ScopedHome must exist before Find is called. The lock test fills in the profile directories
 * itself and needs no changed environment.
 */
#include "bookmarks/browser_profiles.h"

#include "platform/kernel/file.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// HOME and XDG_CONFIG_HOME pointed at a folder of the test's own for its lifetime.
class ScopedHome {
  public:
    // Both old values are saved before either variable is changed. XDG_CONFIG_HOME is removed, not
    // redirected, so that Chromium's folder is looked for in .config below HOME.
    ScopedHome() : dir(tw::test::MakeTempDir("home")) {
        Keep("HOME", oldHome);
        Keep("XDG_CONFIG_HOME", oldConfig);
        setenv("HOME", dir.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    ~ScopedHome() {
        Restore("HOME", oldHome);
        Restore("XDG_CONFIG_HOME", oldConfig);
    }
    const std::string dir;

  private:
    // The flag tells an unset variable from one set to an empty string, which Restore must not mix
    // up. The value is copied because a later setenv may invalidate the pointer from getenv.
    static void Keep(const char* name, std::pair<bool, std::string>& into) {
        const char* value = std::getenv(name);
        into = {value != nullptr, value ? value : ""};
    }
    static void Restore(const char* name, const std::pair<bool, std::string>& value) {
        if (value.first)
            setenv(name, value.second.c_str(), 1);
        else
            unsetenv(name);
    }
    std::pair<bool, std::string> oldHome, oldConfig;
};

std::string HostName() {
    // The buffer is zeroed and its last byte held back, since gethostname need not terminate a
    // name it had to cut.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

} // namespace

TEST(BrowserProfiles, FoundWhereTheBrowsersKeepThemDefaultFirst) {
    ScopedHome home;
    const std::string firefox = home.dir + "/.mozilla/firefox";
    fs::create_directories(firefox + "/abc.default");
    fs::create_directories(firefox + "/xyz.default-esr");
    std::ofstream(firefox + "/profiles.ini")
        << "[Install4F96D1932A9F858E]\nDefault=xyz.default-esr\nLocked=1\n\n"
           "[Profile1]\nName=default\nIsRelative=1\nPath=abc.default\nDefault=1\n\n"
           "[Profile0]\nName=default-esr\nIsRelative=1\nPath=xyz.default-esr\n\n"
           "[Profile2]\nName=elsewhere\nIsRelative=0\nPath=/srv/profile\n\n"
           "[General]\nStartWithLastProfile=1\nVersion=2\n";
    const auto found = CBrowserProfiles::Find(CBrowserProfile::Browser::Firefox);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "default-esr"); // the installation's default wins over Default=1
    EXPECT_EQ(found[0].directory, firefox + "/xyz.default-esr");
    EXPECT_EQ(found[0].BookmarkFile(), firefox + "/xyz.default-esr/places.sqlite");
    // An absolute path is taken as it stands, while relative ones are joined to the Firefox
    // folder. The test does not create this folder, so being listed does not depend on that.
    EXPECT_EQ(found[2].directory, "/srv/profile");
    const std::string chromium = home.dir + "/.config/chromium";
    // Created out of order and mixed with two folders that are not user profiles; only Default and
    // Profile 2 may come back, Default first.
    for (const char* dir : {"Profile 2", "Default", "System Profile", "Crashpad"})
        fs::create_directories(chromium + "/" + dir);
    const auto profiles = CBrowserProfiles::Find(CBrowserProfile::Browser::Chromium);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, "Default");
    EXPECT_EQ(profiles[0].BookmarkFile(), chromium + "/Default/Bookmarks");
    EXPECT_EQ(profiles[1].name, "Profile 2");
}

TEST(BrowserProfiles, LocksOfALiveProcessMeanInUseStaleOnesDoNot) {
    const std::string dir = tw::test::MakeTempDir("locks");
    CBrowserProfile firefox;
    firefox.directory = dir + "/firefox";
    CBrowserProfile chromium;
    chromium.browser = CBrowserProfile::Browser::Chromium;
    chromium.directory = dir + "/chromium/Default";
    fs::create_directories(firefox.directory);
    fs::create_directories(chromium.directory);
    // The test's own pid is certain to be alive, while 999999999 lies far above any pid Linux
    // hands out.
    const std::string self = std::to_string(getpid());
    // An empty link text means that no lock is made for that browser.
    struct Case {
        const char* name;
        std::string firefoxLink, chromiumLink;
        bool firefoxInUse, chromiumInUse;
    };
    // Chromium's link names the host, which decides whether the pid can be checked here;
    // Firefox's names an address, and its pid is checked whatever the address.
    const Case cases[] = {
        {"none", "", "", false, false},
        {"live", "127.0.1.1:+" + self, HostName() + "-" + self, true, true},
        {"stale", "127.0.1.1:+999999999", HostName() + "-999999999", false, false},
        {"other host", "10.0.0.9:+" + self, "elsewhere-999999999", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link of the previous case has to go first, because symlink fails on an existing
        // path. In the first round there is nothing to remove and the failure is ignored.
        unlink((firefox.directory + "/lock").c_str());
        // Chromium's lock lies one level above the profile, in the folder its profiles share;
        // Firefox's lies inside the profile.
        unlink((dir + "/chromium/SingletonLock").c_str());
        if (!c.firefoxLink.empty()) {
            ASSERT_EQ(symlink(c.firefoxLink.c_str(), (firefox.directory + "/lock").c_str()), 0);
        }
        if (!c.chromiumLink.empty()) {
            ASSERT_EQ(symlink(c.chromiumLink.c_str(), (dir + "/chromium/SingletonLock").c_str()), 0);
        }
        std::string why;
        EXPECT_EQ(firefox.InUse(why), c.firefoxInUse) << why;
        EXPECT_EQ(chromium.InUse(why), c.chromiumInUse) << why;
    }
}
