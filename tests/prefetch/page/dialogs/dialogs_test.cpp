// The small dialogs of the Prefetch tab: Accelerate Now and the two entry dialogs.
#include "app/options.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/registry/registry.h"
#include "prefetch/page/dialogs/accelerate_now_dlg.h"
#include "prefetch/page/dialogs/dont_prefetch_dlg.h"
#include "prefetch/page/dialogs/extension_dlg.h"
#include "prefetch/page/spin_edit.h"
#include "tests/prefetch/page/qt_test_support.h"
#include "tests/prefetch/prefetch_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using namespace tw::test;

// Checks the tab's small dialogs by building them in code and reading their widgets and getters,
// with accept() called directly instead of running a modal loop. What Accelerate Now offers comes
// from three places: ProgID keys under HKEY_CLASSES_ROOT, the shared options, and the main
// dialog's web prefetcher. A test therefore sets these up before it constructs the dialog. Message
// boxes land in the fixture's recording desktop, where a refused accept() can be read back. The
// entry dialogs and the number edit need no such preparation.
void SetInstalled(const std::string& progId, bool installed) {
    // Cleared in both cases, so a key left by an earlier row or test cannot make a browser look
    // installed. The result is ignored because the key may not exist yet.
    platform::RegDeleteTree(platform::HKEY_CLASSES_ROOT, progId);
    if (!installed)
        return;
    platform::HKEY key = 0;
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CLASSES_ROOT, progId + "\\CLSID", &key), 0u);
    platform::RegCloseKey(key);
}

class DialogsTest : public ::testing::Test {
  protected:
    // Tests change the shared options, so each one starts again from a default COptions. The
    // registry keys are not reset here, which is why the tests that depend on installed browsers
    // set both ProgIDs themselves.
    void SetUp() override { TheOptions().AssignFrom(COptions()); }

    CTestApp app;
    platform::RecordingDesktop desktop;
    // Declared after the desktop it refers to, so it is destroyed first and never outlives it.
    platform::ScopedDesktop scoped{desktop};
};

TEST_F(DialogsTest, Accelerate_now_offers_only_the_browsers_that_can_prefetch) {
    // The first five flags of a row are the input, the last three the expected radio buttons. In
    // "explorer disabled", Explorer is installed and the default, yet ieOff greys its button and
    // the choice falls to Netscape. In "neither", both buttons are grey and Explorer's is still
    // the checked one.
    const struct {
        const char* name;
        bool ie, ns, ieOff, nsOff, defaultIe;
        bool useIe, ieRadio, nsRadio;
    } cases[] = {
        {"both, netscape default", true, true, false, false, false, false, true, true},
        {"both, explorer default", true, true, false, false, true, true, true, true},
        {"explorer only", true, false, false, false, false, true, true, false},
        {"netscape only", false, true, false, false, true, false, false, true},
        {"explorer disabled", true, true, true, false, true, false, false, true},
        {"neither", false, false, false, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetInstalled("InternetExplorer.Application", c.ie);
        SetInstalled("Netscape.Network.1", c.ns);
        ApplyOptions([&c](COptions& o) {
            o.disableIePrefetching = c.ieOff;
            o.disableNsPrefetching = c.nsOff;
            o.defaultBrowserIe = c.defaultIe;
        });
        // Built anew for each row, after the keys and options of that row are in place.
        CAccelerateNowDlg dialog;
        EXPECT_EQ(dialog.IeRadio()->isChecked(), c.useIe);
        EXPECT_EQ(dialog.NsRadio()->isChecked(), !c.useIe);
        EXPECT_EQ(dialog.IeRadio()->isEnabled(), c.ieRadio);
        EXPECT_EQ(dialog.NsRadio()->isEnabled(), c.nsRadio);
    }
}

TEST_F(DialogsTest, Accelerate_now_offers_chromium_or_firefox_while_one_is_in_touch) {
    SetInstalled("InternetExplorer.Application", false);
    SetInstalled("Netscape.Network.1", false);
    ScriptedWeb web;
    CTestPrefetcher extension{web};
    // Declared after the prefetcher, so at the end of the test the main dialog is unregistered
    // while the prefetcher it points to still exists.
    CFakeMainDialog main;
    main.web = &extension;
    for (bool inTouch : {false, true}) {
        extension.inTouch = inTouch;
        CAccelerateNowDlg dialog;
        EXPECT_EQ(dialog.WebRadio()->isEnabled(), inTouch);
        EXPECT_EQ(dialog.WebRadio()->isChecked(), inTouch);
        dialog.accept();
        EXPECT_EQ(dialog.UseWeb(), inTouch);
    }
    // The prefetcher is still in touch from the last pass of the loop, so only this option can
    // grey the button now.
    ApplyOptions([](COptions& o) { o.disableWebPrefetching = 1; });
    CAccelerateNowDlg disabled;
    EXPECT_FALSE(disabled.WebRadio()->isEnabled());
}

TEST_F(DialogsTest, Accelerate_now_takes_the_settings_and_gives_back_the_choice) {
    SetInstalled("InternetExplorer.Application", true);
    SetInstalled("Netscape.Network.1", true);
    ApplyOptions([](COptions& o) {
        o.maxLevelDeep = 3;
        o.sameServerOnly = 0;
    });
    CAccelerateNowDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Accelerate Now");
    EXPECT_EQ(dialog.DepthEdit()->text(), "3");
    EXPECT_FALSE(dialog.SameServerBox()->isChecked());
    EXPECT_TRUE(dialog.UrlEdit()->acceptDrops()); // links can be dropped on it

    // The spaces around the address must be gone from what Url() returns below.
    dialog.UrlEdit()->setText("  www.example.com/a  ");
    dialog.NsRadio()->setChecked(true);
    dialog.SameServerBox()->setChecked(true);
    // One above the upper bound. The edit takes the value as it is, so it is accept() that has to
    // refuse it: it shows one box and leaves the dialog unaccepted.
    dialog.DepthEdit()->SetPos(6);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(desktop.Boxes().size(), 1u);
    EXPECT_EQ(desktop.Boxes()[0].text,
              "Max levels deep: Invalid value\nEnter a number from 1 to 5.");

    // The bound itself is valid. The same dialog is accepted this time, so the getters below also
    // show that the refused attempt lost neither the address nor the other choices.
    dialog.DepthEdit()->SetPos(5);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Url(), "www.example.com/a");
    EXPECT_FALSE(dialog.UseIe());
    EXPECT_TRUE(dialog.SameServerOnly());
    EXPECT_EQ(dialog.Depth(), 5);
}

TEST_F(DialogsTest, Entry_dialogs_ask_with_their_texts) {
    CExtensionDlg extension;
    EXPECT_EQ(extension.windowTitle(), "Add extension");
    EXPECT_NE(extension.findChild<QLabel*>(), nullptr);
    EXPECT_EQ(extension.findChild<QLabel*>()->text(), "Enter file extension to prefetch:");
    extension.SetText("php");
    EXPECT_EQ(extension.Text(), "php");

    CDontPrefetchDlg server;
    EXPECT_EQ(server.windowTitle(), "Add server to exclude");
    EXPECT_EQ(server.findChild<QLabel*>()->text(), "&URL or web-server name:");
    EXPECT_TRUE(server.Edit()->acceptDrops());
    CDontPrefetchDlg custom(nullptr, "Server", "&Name:");
    EXPECT_EQ(custom.windowTitle(), "Server");
    EXPECT_EQ(custom.findChild<QLabel*>()->text(), "&Name:");
    // A huge text (a slip of the clipboard) is cut, not stored whole.
    custom.SetText(std::string(100000, 'x'));
    EXPECT_LE(custom.Text().size(), 2048u);
}

TEST_F(DialogsTest, Number_edit_keeps_what_was_typed_and_steps_within_its_range) {
    CSpinEdit spin(1, 5);
    int value = 0;
    spin.SetPos(9);
    EXPECT_EQ(spin.text(), "9");
    // GetPos reports failure for a value outside 1 to 5, while the text stays as typed.
    EXPECT_FALSE(spin.GetPos(value));
    spin.stepBy(1); // the arrows bring it back into the range
    EXPECT_EQ(spin.text(), "5");
    EXPECT_TRUE(spin.GetPos(value));
    EXPECT_EQ(value, 5);
    // 5 - 10 gives -5, which is held at the lower bound, 1.
    spin.stepBy(-10);
    EXPECT_EQ(spin.text(), "1");
    EXPECT_EQ(spin.RangeText(), "1 to 5");
}

} // namespace
