// Finding Chromium and Firefox through their application entries, as the desktop's menus do.
#include "platform/desktop/browser_finder.h"

#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace platform {
namespace {

// The finder is given these directories in place of the desktop's own, with home listed ahead of
// system, and bin as its program path, so the results do not depend on the browsers of the
// machine.
class BrowserFinderTest : public testing::Test {
  protected:
    void SetUp() override {
        home = tw::test::MakeTempDir("home-apps");
        system = tw::test::MakeTempDir("system-apps");
        bin = tw::test::MakeTempDir("bin");
        // Stubs with the execute bit set are enough, as no test here gets as far as running one.
        // The unnamed stream closes the file at the end of its statement, before chmod.
        for (const char* program : {"chromium", "firefox-esr"}) {
            const std::string path = bin + "/" + program;
            std::ofstream(path) << "#!/bin/sh\n";
            chmod(path.c_str(), 0755);
        }
    }
    // Opening the file truncates it, so a second call with the same id replaces the entry. The
    // body lands inside the [Desktop Entry] group and needs to hold just its key lines.
    static void Entry(const std::string& dir, const std::string& id, const std::string& body) {
        std::ofstream(dir + "/" + id) << "[Desktop Entry]\nType=Application\n" << body;
    }
    // Builds a new finder for the call, so that entries written or removed since the last look-up
    // count.
    InstalledBrowser Find(const std::string& key) const {
        return CBrowserFinder({home, system}, bin).Find(key);
    }

    std::string home, system, bin;
};

TEST_F(BrowserFinderTest, EntriesThatNameAProgramOnThePathAreInstalled) {
    Entry(system, "chromium.desktop", "Name=Chromium\nName[de]=Chromium-Webbrowser\n"
                                      "Exec=chromium --incognito %U\n");
    Entry(system, "firefox-esr.desktop", "Name=Firefox ESR\nExec=\"" + bin + "/firefox-esr\" %u\n");
    const std::vector<InstalledBrowser> browsers = CBrowserFinder({home, system}, bin).Find();
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_EQ(browsers[0].key, "chromium");
    EXPECT_EQ(browsers[0].name, "Chromium");
    EXPECT_EQ(browsers[0].entryPath, system + "/chromium.desktop");
    // The field code %U is dropped, the option stays, and the bare program name is kept as
    // written, not replaced by its path in bin.
    EXPECT_EQ(browsers[0].command, (std::vector<std::string>{"chromium", "--incognito"}));
    // The key names the browser, not the entry: firefox-esr.desktop is found under "firefox".
    EXPECT_EQ(browsers[1].key, "firefox");
    EXPECT_EQ(browsers[1].name, "Firefox ESR");
    EXPECT_EQ(browsers[1].command, (std::vector<std::string>{bin + "/firefox-esr"}));
}

TEST_F(BrowserFinderTest, EntriesThatCannotStartABrowserAreNotInstalled) {
    // Each body fails for one reason. With "TryExec missing", for example, Exec names a program
    // that is in bin, so TryExec alone rules the entry out; with "only a field code", nothing is
    // left to run once %U is dropped.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"no entry", ""},
        {"hidden", "Hidden=true\nExec=chromium\n"},
        {"program missing", "Exec=/nonexistent/chromium\n"},
        {"program not on the path", "Exec=chromium-beta %U\n"},
        {"TryExec missing", "TryExec=chromium-beta\nExec=chromium\n"},
        {"no Exec", "Name=Chromium\n"},
        {"only a field code", "Exec=%U\n"},
        {"open quote", "Exec=\"chromium %U\n"},
    };
    for (const auto& c : cases) {
        // Clears the entry of the case before, without which the empty body would be tested
        // against a leftover file.
        std::remove((system + "/chromium.desktop").c_str());
        if (!c.body.empty())
            Entry(system, "chromium.desktop", c.body);
        const InstalledBrowser found = Find("chromium");
        EXPECT_FALSE(found.Installed()) << c.name;
        // The name is filled in even when nothing was found, since the error text below is built
        // with it.
        EXPECT_EQ(found.name, "Chromium") << c.name;
        std::string error;
        EXPECT_FALSE(StartInstalledBrowser(found, error)) << c.name;
        EXPECT_EQ(error, "Chromium is not installed") << c.name;
    }
    EXPECT_FALSE(Find("lynx").Installed());
}

TEST_F(BrowserFinderTest, TheUsersEntryShadowsTheSystemsAndAnotherNameStillCounts) {
    Entry(system, "chromium.desktop", "Exec=chromium\n");
    // The home entry of the same id decides, even though the system's names a program that exists.
    Entry(home, "chromium.desktop", "Hidden=true\n");
    EXPECT_FALSE(Find("chromium").Installed()) << "the user removed it from the menus";

    Entry(home, "chromium.desktop", "Name=My Chromium\nExec=chromium --user-data-dir=/tmp/x\n");
    EXPECT_EQ(Find("chromium").name, "My Chromium");

    // A hidden firefox.desktop does not hide the ESR's entry of another name.
    Entry(home, "firefox.desktop", "Hidden=true\n");
    Entry(system, "firefox-esr.desktop", "Exec=firefox-esr\n");
    EXPECT_TRUE(Find("firefox").Installed());
    EXPECT_EQ(Find("firefox").entryPath, system + "/firefox-esr.desktop");
}

TEST(BrowserFinderDirsTest, ApplicationDirsFollowTheXdgVariables) {
    setenv("XDG_DATA_HOME", "/h/share", 1);
    // The empty element between the two colons gives no directory. The user's directory comes
    // first in the result, the order on which shadowing rests.
    setenv("XDG_DATA_DIRS", "/a::/b", 1);
    EXPECT_EQ(CBrowserFinder::ApplicationDirs(),
              (std::vector<std::string>{"/h/share/applications", "/a/applications",
                                        "/b/applications"}));
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(CBrowserFinder::ApplicationDirs(),
              (std::vector<std::string>{"/home/u/.local/share/applications",
                                        "/usr/local/share/applications", "/usr/share/applications"}));
    setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
} // namespace platform
