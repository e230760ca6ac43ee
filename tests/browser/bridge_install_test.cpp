/*
 * Checks the manifests that let Chromium and Firefox find the bridge program, first as text read
 * back through the JSON parser, then as files in a temporary folder. The install test is one
 * sequence: each step relies on what the step before left in the same directory.
 */
#include "browser/bridge_install.h"

#include "bridge/bridge_host.h"
#include "bridge/json_value.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(BridgeInstall, ManifestsNameTheHostAndOnlyOurExtension) {
    // A path with characters JSON must escape stays one string.
    const std::string host = "/opt/a \"b\"\\c/tarnwick-bridge";
    CJsonValue chromium;
    ASSERT_TRUE(
        chromium.Parse(CBridgeInstall::ManifestText(CBridgeInstall::Browser::Chromium, host)));
    std::string path;
    EXPECT_TRUE(chromium.GetString("path", path));
    EXPECT_EQ(path, host);
    // The size is asserted along with the pointer because item 0 is read next. Exactly one entry
    // also means that no second extension is let in.
    const CJsonValue* origins = chromium.Find("allowed_origins");
    ASSERT_TRUE(origins && origins->items.size() == 1u);
    EXPECT_EQ(origins->items[0].text,
              std::string("chrome-extension://") + bridge_origin::kChromiumId + "/");

    CJsonValue firefox;
    ASSERT_TRUE(
        firefox.Parse(CBridgeInstall::ManifestText(CBridgeInstall::Browser::Firefox, host)));
    const CJsonValue* extensions = firefox.Find("allowed_extensions");
    ASSERT_TRUE(extensions && extensions->items.size() == 1u);
    EXPECT_EQ(extensions->items[0].text, bridge_origin::kGeckoId);
    EXPECT_EQ(firefox.Find("allowed_origins"), nullptr);
}

TEST(BridgeInstall, InstallsReplacesAndRemoves) {
    // The test creates neither of the two lower folders, so a successful install also has to make
    // the missing parents.
    const std::string dir = tw::test::MakeTempDir("hosts") + "/deeper/NativeMessagingHosts";
    std::string error;
    EXPECT_FALSE(CBridgeInstall::Install(CBridgeInstall::Browser::Chromium, dir, "", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(CBridgeInstall::Install(CBridgeInstall::Browser::Chromium, dir,
                                        "/nonexistent/bridge", error));
    // A manifest naming a program that is not there does not count as installed.
    EXPECT_FALSE(CBridgeInstall::IsInstalled(dir));
    // This second install into the same directory replaces the manifest. Only the host path
    // differs, and /bin/true exists, so the answer of IsInstalled turns.
    EXPECT_TRUE(
        CBridgeInstall::Install(CBridgeInstall::Browser::Chromium, dir, "/bin/true", error));
    EXPECT_TRUE(CBridgeInstall::IsInstalled(dir));
    EXPECT_TRUE(CBridgeInstall::Remove(dir, error)) << error;
    EXPECT_FALSE(CBridgeInstall::IsInstalled(dir));
    EXPECT_TRUE(CBridgeInstall::Remove(dir, error)) << "removing what is gone succeeds";
}

} // namespace
