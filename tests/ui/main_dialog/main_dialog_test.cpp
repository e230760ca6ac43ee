// The main dialog's start, timer, commands and shutdown.
#include "tests/ui/ui_test_support.h"

#include "app/lib_registry.h"
#include "app/options.h"
#include "resources/string_table.h"
#include "pagekit/messages.h"
#include "tests/support/test_home.h"
#include "ui/tray/tray_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tw::test {
namespace {

using Boxes = std::vector<platform::RecordingDesktop::ShownBox>;

// Runs the main dialog through its life: start, timer ticks, commands, keys, closing and shutdown.
// The outside world is replaced by the fixture's recording desktop, which keeps message boxes and
// opened documents, by a manual clock and by fake pages that log their calls. Tests set options or
// environment variables before Start or Initialize when the start itself must see them, then act
// and read the records back. Registry keys are written and read directly, to prepare what the
// dialog finds and to check what it left.
class MainDialog : public MainDialogTest {
  protected:
    // Gives an empty text when no box was shown, so a comparison fails readably instead of reading
    // past an empty list.
    std::string LastBoxText() const {
        Boxes boxes = desktop.Boxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }
};

TEST_F(MainDialog, TheTimerDrivesEveryPageAlsoAcrossATickWrap) {
    // The old clock must be gone before the new one is made. Assigning alone would build the new
    // one first and then run the old one's destructor after it.
    clock.reset();
    // Tick counts are 32 bits wide. From 5000 below the largest value, 50 steps of 100 ms reach
    // 0xFFFFFFFF and the 51st wraps round to 99.
    clock = std::make_unique<platform::ScopedManualClock>(0xFFFFFFFFu - 5000);
    Start();
    FakePage* page = Page(PageKind::Performance);
    for (int step = 0; step < 700; ++step) { // 70 s in 100 ms steps, wrapping after 5 s
        (*clock)->Advance(100);
        platform::PumpMessages();
    }
    EXPECT_TRUE(dialog->HasTimer());
    // 70 s at one tick in about 300 ms make 233 ticks. A wrap handled wrongly would stop the ticks
    // after 5 s, near 17, or let them come in a flood.
    EXPECT_NEAR(page->ticks, 233, 3);
    EXPECT_NEAR(page->seconds, 69, 2);
    EXPECT_EQ(page->minutes, 1); // one minute since the wrap restarted its period
    // Both pages are driven by the same pass, so their counts have to agree exactly and not just
    // nearly.
    EXPECT_EQ(Page(PageKind::Prefetch)->ticks, page->ticks);
}

TEST_F(MainDialog, PagesAreTabsInOrderAndLoadTheirDataOnce) {
    Start();
    ASSERT_EQ(dialog->Pages().size(), 2u);
    EXPECT_EQ(dialog->Pages()[0], Page(PageKind::Prefetch));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Page0.LoadData"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Page1.LoadData"), 1);
}

TEST_F(MainDialog, APageThatCannotBeMadeEndsTheStartAfterTheSplashWent) {
    dialog = std::make_unique<CTarnwickDlg>(std::vector<CPageEntry>{
        {PageKind::Prefetch, [](QWidget*) -> CBasePage* { return nullptr; }, QString()}});
    CTarnwickDlg::Startup startup;
    // Starts at a value that cannot pass for a result: if closeSplash were not called at all, the
    // check for 0 would fail.
    size_t boxesWhenTheSplashWent = 99;
    // Samples the number of boxes at the moment the splash closes; 0 means the error box came
    // later.
    startup.closeSplash = [&] { boxesWhenTheSplashWent = desktop.Boxes().size(); };
    EXPECT_FALSE(dialog->Initialize(startup));
    EXPECT_EQ(LastBoxText(), resources::LoadString(225));
    EXPECT_EQ(boxesWhenTheSplashWent, 0u) << "the splash would have hidden the box";
    EXPECT_TRUE(dialog->IsClosing());
}

TEST_F(MainDialog, ShutdownSavesPagesThenPlacementAndOptions) {
    Start();
    // Drops what the start logged, so the list below holds the calls of Shutdown alone.
    calls.clear();
    TheOptions().maxLevelDeep = 4;
    dialog->Shutdown();
    // The whole list is compared, which fixes the order (page by page, data before settings) and
    // rules out further calls.
    const std::vector<std::string> expected = {"Page0.SaveData", "Page0.SaveSettings",
                                               "Page1.SaveData", "Page1.SaveSettings"};
    EXPECT_EQ(calls, expected);
    CLibRegistry key;
    int32_t level = 0;
    // This open is the check on the placement: no value is read from the key, and the same object
    // is then used for the options.
    ASSERT_TRUE(key.OpenRead(platform::HKEY_CURRENT_USER, dialog->LayoutKey() + "\\Main Dialog"));
    ASSERT_TRUE(key.OpenRead(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main"));
    ASSERT_TRUE(key.ReadNumber("Max level deep", level));
    EXPECT_EQ(level, 4);
}

TEST_F(MainDialog, SettingsThatCouldNotBeReadAreNotOverwrittenAtExit) {
    CLibRegistry main;
    ASSERT_TRUE(
        main.Open(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main", true, false));
    // The options keep a number under this name. Text in its place stands for a setting that
    // cannot be read and would be lost if defaults were written over it.
    ASSERT_TRUE(main.WriteText("Max level deep", "three"));
    dialog = std::make_unique<CTarnwickDlg>(std::vector<CPageEntry>{});
    CTarnwickDlg::Startup startup;
    startup.hideOnStartup = true;
    // The dialog learns of the failed load only through this flag, and Shutdown must then leave
    // the stored options alone.
    startup.optionsLoaded = false;
    ASSERT_TRUE(dialog->Initialize(startup));
    dialog->Shutdown();
    std::string text;
    EXPECT_TRUE(main.ReadText("Max level deep", text));
    EXPECT_EQ(text, "three");
}

TEST_F(MainDialog, HelpAndHomePageOpenWithTheDesktopAndSayWhyWhenTheyCannot) {
    Start();
    dialog->OnCommand(cmd::Help);
    ASSERT_EQ(desktop.Opened().size(), 1u);
    // Only the end of the path is fixed; the part before it depends on where the program's files
    // lie.
    EXPECT_NE(desktop.Opened()[0].find("help/tw3.1.html"), std::string::npos);
    // From here on opening fails with this reason, which the dialog puts behind a text of its own
    // for each command.
    desktop.FailOpens("no program opens this");
    dialog->OnCommand(cmd::Help);
    EXPECT_EQ(LastBoxText(), "Could not load help file: no program opens this");
    dialog->OnCommand(cmd::HomePage);
    EXPECT_EQ(LastBoxText(), "Could not execute: no program opens this");
}

TEST_F(MainDialog, BrowsersStartFromWhatTheRegistryNames) {
    Start();
    dialog->OnCommand(cmd::StartIe);
    EXPECT_NE(LastBoxText().find("Internet Explorer is not installed"), std::string::npos);
    dialog->OnCommand(cmd::StartNetscape);
    EXPECT_EQ(LastBoxText(), resources::LoadString(113));

    CLibRegistry ie;
    ASSERT_TRUE(ie.Open(platform::HKEY_LOCAL_MACHINE,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
                        true, false));
    ASSERT_TRUE(ie.WriteText("", "/bin/true"));
    // Forgets the two boxes from above, so the checks that follow see only what the new starts
    // bring.
    desktop.Clear();
    dialog->OnCommand(cmd::StartIe);
    EXPECT_TRUE(desktop.Boxes().empty());
    // The registry still names a browser, but the program is not there: the failed start has to be
    // reported as well.
    ASSERT_TRUE(ie.WriteText("", "/nonexistent/iexplore"));
    dialog->OnCommand(cmd::StartIe);
    EXPECT_EQ(desktop.Boxes().size(), 1u);
}

// Chromium and Firefox are found through the desktop's application entries as the menu
// opens; the stand-ins show only while the registry names them.
TEST_F(MainDialog, TrayOffersTheInstalledBrowsers) {
    const std::string apps = MakeTempDir("share");
    std::filesystem::create_directories(apps + "/applications");
    // Both variables are redirected, so the browsers installed on the machine running the test
    // cannot change the result.
    setenv("XDG_DATA_HOME", apps.c_str(), 1);
    setenv("XDG_DATA_DIRS", MakeTempDir("no-applications").c_str(), 1);
    // The temporary stream closes at the end of the statement, so the entry is complete on disk
    // before the dialog looks for it.
    std::ofstream(apps + "/applications/chromium.desktop")
        << "[Desktop Entry]\nName=Chromium\nExec=/bin/true %U\n";
    Start();
    CTrayMenu* menu = dialog->TrayMenu();
    const auto item = [menu](platform::UINT id) {
        QAction* action = menu->Item(id);
        return action->text().toStdString() + (action->isEnabled() ? " on" : " off") +
               (action->isVisible() ? "" : " hidden");
    };
    // Sent by hand because really opening the menu would block the test. The entries are brought
    // up to date on this signal.
    emit menu->aboutToShow();
    EXPECT_EQ(item(cmd::StartChromium), "Start &Chromium on");
    EXPECT_EQ(item(cmd::StartFirefox), "Start &Firefox (not installed) off");
    EXPECT_EQ(item(cmd::StartIe), "Start &Internet Explorer off hidden");
    EXPECT_EQ(item(cmd::StartNetscape), "Start Netscape Na&vigator off hidden");

    CLibRegistry ie;
    ASSERT_TRUE(ie.Open(platform::HKEY_LOCAL_MACHINE,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
                        true, false));
    ASSERT_TRUE(ie.WriteText("", "/bin/true"));
    std::ofstream(apps + "/applications/firefox-esr.desktop")
        << "[Desktop Entry]\nName=Firefox ESR\nExec=/bin/true\n";
    // The new registry value and the new Firefox entry show only after the signal is sent again;
    // the label then takes the entry's own name, Firefox ESR.
    emit menu->aboutToShow();
    EXPECT_EQ(item(cmd::StartFirefox), "Start &Firefox ESR on");
    EXPECT_EQ(item(cmd::StartIe), "Start &Internet Explorer on");

    desktop.Clear();
    dialog->OnCommand(cmd::StartChromium);
    dialog->OnCommand(cmd::StartFirefox);
    EXPECT_TRUE(desktop.Boxes().empty()) << LastBoxText();
    // Removed after the menu last looked, so the command has to search again at the moment of the
    // start and not rely on what the menu found.
    std::remove((apps + "/applications/chromium.desktop").c_str());
    dialog->OnCommand(cmd::StartChromium);
    EXPECT_EQ(LastBoxText(),
              "Chromium is not installed: no application entry of the desktop names it.");
    // The environment belongs to the whole process; later tests must not search these temporary
    // directories.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
}

TEST_F(MainDialog, StartOptionsOfTheCommandLineStartTheBrowsers) {
    dialog = std::make_unique<CTarnwickDlg>(std::vector<CPageEntry>{});
    CTarnwickDlg::Startup startup;
    startup.hideOnStartup = true;
    // Upper and lower case, a single letter and a full name are all accepted. Chromium comes last
    // here yet its box comes first, so the starts follow a fixed order and not that of the command
    // line.
    startup.commandLine = "/START=I /start=n /start=Firefox /start=c";
    const std::string none = MakeTempDir("no-applications");
    setenv("XDG_DATA_HOME", none.c_str(), 1);
    setenv("XDG_DATA_DIRS", none.c_str(), 1);
    ASSERT_TRUE(dialog->Initialize(startup));
    // The variables can go at once because the browsers are started within Initialize, not on a
    // later turn of the loop.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    Boxes boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 4u); // no browser is installed: each says so
    EXPECT_EQ(boxes[0].text,
              "Chromium is not installed: no application entry of the desktop names it.");
    EXPECT_EQ(boxes[1].text,
              "Firefox is not installed: no application entry of the desktop names it.");
    EXPECT_EQ(boxes[3].text, resources::LoadString(113));
}

TEST_F(MainDialog, AccelerateNowWithoutAnyBrowserSaysSo) {
    Start();
    dialog->OnAccelerateNow();
    EXPECT_EQ(LastBoxText(), resources::LoadString(352));
}

TEST_F(MainDialog, EscapeEnterAndClosingTheWindowLeaveTheProgramRunning) {
    Start({PageKind::Prefetch}, false);
    FakePage* page = Page(PageKind::Prefetch);
    // Keys are sent to the edit field, as they arrive while the user types. What the field does
    // not accept travels up to its parents, where it must not close the dialog.
    page->edit->setFocus();
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(page->edit, &press);
    }
    Pump();
    EXPECT_TRUE(dialog->isVisible());
    // With quitOnClose not set, closing only hides the window in the tray, and so does minimizing
    // it further down.
    dialog->close();
    Pump();
    EXPECT_TRUE(dialog->IsHiddenInTray());
    EXPECT_FALSE(dialog->IsClosing());

    dialog->ShowMain(true);
    dialog->showMinimized();
    Pump();
    EXPECT_TRUE(dialog->IsHiddenInTray());

    // The option is changed while the dialog runs and holds for the next close, so it is read at
    // closing time.
    TheOptions().quitOnClose = 1;
    dialog->ShowMain(true);
    dialog->close();
    Pump();
    EXPECT_TRUE(dialog->IsClosing());
}

TEST_F(MainDialog, ControlTabMovesBetweenTabsWrappingAtBothEnds) {
    Start({PageKind::Prefetch, PageKind::Performance, PageKind::Download}, false);
    auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        // Relies on Pages being in tab order. The cast holds because the fixture's pages are all
        // FakePage.
        QWidget* target = dialog->Pages()[dialog->TabCtrl()->currentIndex()];
        QWidget* edit = static_cast<FakePage*>(target)->edit;
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(edit, &event);
        Pump();
        return dialog->TabCtrl()->currentIndex();
    };
    // The sequence of tabs is 0, 1, 2, then round to 0, back round to 2, and down to 1. Each step
    // starts where the last one ended, so the order of these lines matters.
    EXPECT_EQ(press(Qt::Key_Tab, Qt::ControlModifier), 1);
    EXPECT_EQ(press(Qt::Key_PageDown, Qt::ControlModifier), 2);
    EXPECT_EQ(press(Qt::Key_Tab, Qt::ControlModifier), 0);
    // Qt reports Tab with Shift held as a key of its own, Key_Backtab, so the backward direction
    // needs separate handling.
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier), 2);
    EXPECT_EQ(press(Qt::Key_PageUp, Qt::ControlModifier), 1);
    EXPECT_EQ(press(Qt::Key_Tab, Qt::NoModifier), 1); // plain Tab stays in the page
}

TEST_F(MainDialog, AlwaysOnTopAndMinimumSize) {
    TheOptions().alwaysOnTop = 1;
    Start({PageKind::Prefetch}, false);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt holds a resize to the widget's minimum size, so asking for too little gives the minimum.
    // The checks allow more than the constants.
    dialog->resize(100, 100);
    EXPECT_GE(dialog->width(), CTarnwickDlg::kMinWidth);
    EXPECT_GE(dialog->height(), CTarnwickDlg::kMinHeight);
}

} // namespace
} // namespace tw::test
