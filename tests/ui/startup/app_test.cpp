// The program's start-up in this process: settings, splash, hiding in the tray.
#include "app/lib_registry.h"
#include "app/options.h"
#include "platform/base/home.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/kernel/file.h"
#include "platform/registry/registry.h"
#include "ui/startup/first_instance.h"
#include "ui/startup/splash_screen.h"
#include "ui/startup/tarnwick_app.h"
#include "ui/main_dialog/tarnwick_dlg.h"
#include "tests/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <set>

namespace {

/// Remembers every top-level window that was shown.
class ShownWindows : public QObject {
  public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow())
            shown.insert(object->metaObject()->className());
        return false;
    }
    std::set<std::string> shown;
};

class TarnwickAppTest : public ::testing::Test {
  protected:
    void Start() {
        ASSERT_EQ(first.Acquire(), CFirstInstance::Outcome::First);
        tw::test::ReleaseApplication(); // the program's own application takes its place
        app = std::make_unique<CTarnwickApp>(argc, argv, first);
        // The app installed its own desktop; this one records instead and has a tray.
        scoped = std::make_unique<platform::ScopedDesktop>(desktop);
        app->installEventFilter(&windows);
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        if (app)
            app->ExitInstance();
        scoped.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
    }
    static CLibRegistry& Main() {
        static CLibRegistry key;
        key.Open(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main", true, false);
        return key;
    }

    int argc = 1;
    char name[16] = "tarnwick";
    char* argv[2] = {name, nullptr};
    CFirstInstance first;
    platform::RecordingDesktop desktop;
    ShownWindows windows;
    std::unique_ptr<platform::ScopedDesktop> scoped;
    std::unique_ptr<CTarnwickApp> app;
};

TEST_F(TarnwickAppTest, HideOnStartupShowsNeitherSplashNorWindowOnlyTheTrayIcon) {
    Main().WriteFlag("Hide on startup", true);
    Main().WriteFlag("Show ToolBar", false);
    Start();
    QApplication::processEvents();
    EXPECT_TRUE(windows.shown.empty()) << *windows.shown.begin();
    EXPECT_TRUE(app->MainDlg()->IsHiddenInTray());
    ASSERT_EQ(desktop.TrayIcons().size(), 1u);
    EXPECT_EQ(desktop.TrayIcons()[0].tip, "Tarnwick");
    EXPECT_TRUE(desktop.Boxes().empty());
}

TEST_F(TarnwickAppTest, WithoutHideOnStartupTheSplashComesThenTheWindow) {
    Main().WriteFlag("Hide on startup", false);
    Start();
    EXPECT_EQ(windows.shown.count("CSplashScreen"), 1u);
    EXPECT_TRUE(app->MainDlg()->isVisible());
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CSplashScreen*>(widget), nullptr) << "the splash outlived the start";
}

TEST_F(TarnwickAppTest, ForeignTypedSettingsAreReportedAndKeptUntilTheUserSaves) {
    Main().WriteText("Max level deep", "deep");
    Main().WriteFlag("Hide on startup", true);
    Start();
    ASSERT_EQ(desktop.Boxes().size(), 1u);
    EXPECT_EQ(desktop.Boxes()[0].text.rfind("Could not load options: ", 0), 0u);
    EXPECT_NE(desktop.Boxes()[0].text.find("\"Max level deep\""), std::string::npos);
    EXPECT_FALSE(app->OptionsLoaded());
    EXPECT_EQ(TheOptions().maxLevelDeep, 2);
    app->ExitInstance();
    std::string stored;
    EXPECT_TRUE(Main().ReadText("Max level deep", stored));
    EXPECT_EQ(stored, "deep");
}

TEST_F(TarnwickAppTest, ADamagedSettingsStoreGivesTheBoxThenDefaultsAndStaysUntouched) {
    const std::string path = platform::HomeDir() + "/registry.db";
    const std::string damage(4096, '\x5a');
    // The store as a program finds it at its start: the damaged file alone. A connection
    // this thread kept from an earlier test would go on reading the replaced file.
    platform::RegTakeThreadConnection();
    for (const char* side : {"-wal", "-shm"})
        std::filesystem::remove(path + side);
    ASSERT_TRUE(platform::WriteWholeFile(path, damage));
    Start();
    ASSERT_FALSE(desktop.Boxes().empty());
    EXPECT_EQ(desktop.Boxes()[0].text.rfind("Could not load options: ", 0), 0u)
        << desktop.Boxes()[0].text;
    EXPECT_EQ(TheOptions().maxLevelDeep, 2);
    app->ExitInstance();
    std::string after;
    ASSERT_TRUE(platform::ReadWholeFile(path, after));
    EXPECT_EQ(after, damage);
    // The tests after this one in the process start with a new store again.
    TearDown();
    platform::RegTakeThreadConnection();
    std::filesystem::remove(path);
}

} // namespace
