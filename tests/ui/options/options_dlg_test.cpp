// The Options dialog over a copy of the options: what it shows, what OK writes back (only
// the settings the pages edit), and what it refuses.
#include "ui/options/options_dlg.h"

#include "app/options.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/registry/registry.h"
#include "prefetch/page/dialogs/entry_dlg.h"
#include "prefetch/page/spin_edit.h"
#include "tests/prefetch/page/qt_test_support.h"
#include "tests/support/test_home.h"
#include "tests/ui/options/options_snapshot.h"
#include "ui/options/options_page1.h"
#include "ui/options/options_page2.h"
#include "ui/options/options_page3.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace tw::test;

// Makes a browser count as installed: the Options dialog goes by the presence of these class keys.
// The ASSERT leaves only this helper, so a failed key creation is recorded while the calling test
// carries on.
void RegisterClass(const std::string& progId) {
    platform::HKEY key = 0;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CLASSES_ROOT, progId + "\\CLSID", &key), 0u);
    platform::RegCloseKey(key);
}

/// Settings away from every default, consistent with both browsers installed.
COptions Unusual() {
    COptions o;
    o.runOnStartup = 0;
    o.hideOnStartup = 0;
    o.alwaysOnTop = 1;
    o.showInstructionDialog = 0;
    // The default browser has to be one that is not disabled. With Internet Explorer disabled
    // below and Netscape left on, Netscape is the only choice the dialog can show without changing
    // the setting.
    o.defaultBrowserIe = 0;
    o.disableIePrefetching = 1;
    o.disableNsPrefetching = 0;
    o.sameServerOnly = 0;
    o.useRobotsTxt = 1;
    o.promptNsHttpHandler = 0;
    o.disconnectStopperEnabled = 1;
    o.modemCheckingEnabled = 0;
    o.modemLoggingPrompt = 0;
    o.useLoadOptimizer = 0;
    o.useHostsOptimizer = 0;
    o.showToolBar = 0;
    o.quitOnClose = 1;
    o.trackNavigatedHistory = 0;
    o.saveNavigatedHistory = 1;
    o.autoMoveToBookmarks = 0;
    o.autoMoveFromBookmarks = 0;
    o.refreshBookmarks = 0;
    o.prefetchHtmlBeforeImages = 1;
    // The numbers from here on all differ from each other, so two settings swapped on the way
    // through the dialog show up in a snapshot. Those the dialog edits also lie inside their
    // accepted ranges, otherwise a plain OK would be refused.
    o.maxLevelDeep = 3;
    o.maxConcurrentThreads = 7;
    o.prefetchTaskTimeout = 9;
    o.disconnectStopperInterval = 11;
    o.hostsObsoletePeriod = 13;
    o.hitsToMoveToBookmarks = 15;
    o.idleDaysToMoveFromBookmarks = 17;
    o.bookmarkRefreshDays = 19;
    o.waitForBrowser = 21;
    o.maxFileSizeKb = 230;
    // One entry on top of the ten default extensions; the counts in the list tests start from
    // these 11 extensions and the single server below.
    o.extensions.Add("php");
    o.dontPrefetch.Add("ads.example.com");
    // Both directories exist, so OK does not stop to ask whether to create them.
    o.dmDataDirectory = MakeTempDir("data");
    o.dmDownloadDirectory = MakeTempDir("download");
    o.dmUserName = "ftpuser";
    o.dmPassword = "s3cret";
    o.dmAlerts = 1;
    o.dmMarkNewTaskStopped = 1;
    o.dmMaxTasks = 5;
    o.dmMaxTasksPerServer = 2;
    o.dmRetryCount = 8;
    o.dmRecoveryTime = 120;
    return o;
}

class OptionsDlgTest : public ::testing::Test {
  public:
    void SetUp() override {
        // Both browsers are registered before a test builds its dialog, because the Prefetch page
        // enables and selects its browser buttons by what is installed.
        RegisterClass("InternetExplorer.Application");
        RegisterClass("Netscape.Network.1");
        base = Unusual();
    }

    // Compares the raw widget text, so the caller has to include the & of the keyboard shortcut,
    // as in "&Quit on close". The first match wins. A miss is recorded as a failure and gives
    // null.
    template <class T> T* Find(COptionsDlg& dialog, const QString& text) {
        for (T* widget : dialog.findChildren<T*>())
            if (widget->text() == text)
                return widget;
        ADD_FAILURE() << "no widget " << text.toStdString();
        return nullptr;
    }
    // Looks on one page only, because names repeat across pages: "Max concurrent tasks" is a
    // number edit on both the Prefetch and the Download page.
    CSpinEdit* Spin(COptionsDlg& dialog, int page, const QString& name) {
        for (CSpinEdit* spin : dialog.Page(page)->findChildren<CSpinEdit*>())
            if (spin->accessibleName() == name)
                return spin;
        ADD_FAILURE() << "no number edit " << name.toStdString();
        return nullptr;
    }
    /// Replaces the text of a number edit the way the user types it.
    void Type(CSpinEdit* spin, const QString& text) {
        // Selecting all and pressing Delete empties the edit first, so an empty `text` leaves it
        // blank, which is a case of its own. Real key events are used rather than setText, so the
        // edit's own key handling takes part.
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, text);
    }
    // The texts of the boxes recorded so far. Tests that loop over cases and compare the whole
    // vector call desktop.Clear() first, or boxes from earlier cases would be counted too.
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : desktop.Boxes())
            texts.push_back(box.text);
        return texts;
    }

    // Member order matters: the application comes before anything that may need Qt and goes last,
    // and `desktop` must exist before `scoped` refers to it and outlive it.
    CTestApp app;
    CFakeMainDialog main;
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scoped{desktop};
    COptions base;
};

TEST_F(OptionsDlgTest, Ok_without_changes_keeps_every_setting) {
    COptionsDlg dialog(base, 1);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Snapshot before = TakeSnapshot(base);
    // Guards the comparison below: two empty or cut-off snapshots would be equal as well and prove
    // nothing.
    EXPECT_GT(before.size(), 50u); // every setting, the list entries one by one
    EXPECT_EQ(TakeSnapshot(dialog.Result()), before);
    EXPECT_TRUE(desktop.Boxes().empty());
}

// One change made twice: `edit` makes it through the widgets of an open dialog, `expected` makes
// it directly on a copy of `base`. The two results must then agree in every setting.
struct EditCase {
    const char* name;
    std::function<void(OptionsDlgTest&, COptionsDlg&)> edit;
    std::function<void(COptions&)> expected;
};

TEST_F(OptionsDlgTest, Each_control_writes_its_own_setting_and_nothing_else) {
    // A click toggles the box, so the expected value is the opposite of the one in Unusual():
    // alwaysOnTop starts at 1 and must come out as 0.
    auto check = [](const char* text) {
        return [text](OptionsDlgTest& t, COptionsDlg& d) {
            t.Find<QCheckBox>(d, QString::fromUtf8(text))->click();
        };
    };
    // The returned function keeps the bare pointers, which is fine for the string literals passed
    // here.
    auto number = [](int page, const char* name, const char* text) {
        return [page, name, text](OptionsDlgTest& t, COptionsDlg& d) {
            t.Type(t.Spin(d, page, QString::fromUtf8(name)), QString::fromUtf8(text));
        };
    };
    enum {
        PgApp = COptionsDlg::kPageApplication,
        PgPre = COptionsDlg::kPagePrefetch,
        PgDl = COptionsDlg::kPageDownload,
        PgFav = COptionsDlg::kPageFavorites
    };
    // Takes the accessor of a line edit on the Download page as a member pointer, so one helper
    // serves the directory, user name and password edits.
    auto edit = [](QLineEdit* (COptionsPage3::*which)() const, const char* text) {
        return [which, text](OptionsDlgTest&, COptionsDlg& d) {
            (static_cast<COptionsPage3*>(d.Page(COptionsDlg::kPageDownload))->*which)()->setText(
                QString::fromUtf8(text));
        };
    };
    // Must live until the loop below is done: the two directory cases keep its c_str() pointer. It
    // is a real directory, so choosing it raises no question about creating one.
    const std::string newDir = MakeTempDir("elsewhere");
    // Most of the typed numbers are the lowest or highest value their edit accepts, such as 60 for
    // the interval and 0 for the retry count, so the ends of the ranges are shown to be accepted
    // as well.
    const EditCase cases[] = {
        {"run on startup", check("Run on start&up of system"),
         [](COptions& o) { o.runOnStartup = 1; }},
        {"hide", check("&Hide on startup"), [](COptions& o) { o.hideOnStartup = 1; }},
        {"on top", check("&Always on top"), [](COptions& o) { o.alwaysOnTop = 0; }},
        {"quit", check("&Quit on close"), [](COptions& o) { o.quitOnClose = o.quitOnClose ? 0 : 1; }},
        {"hosts file",
         [newDir](OptionsDlgTest&, COptionsDlg& d) {
             // Typed with a blank on either side; the expected path has none, so the dialog has to
             // trim it. The hosts optimizer is off in `base`, which shows that the path is stored
             // even while it is not in use.
             static_cast<COptionsPage1*>(d.Page(COptionsDlg::kPageApplication))
                 ->HostsFileEdit()
                 ->setText(QString::fromStdString(" " + newDir + "/hosts "));
         },
         [newDir](COptions& o) { o.hostsFile = newDir + "/hosts"; }},
        {"modem", check("Check &modem status"), [](COptions& o) { o.modemCheckingEnabled = 1; }},
        {"load", check("&Optimize load"), [](COptions& o) { o.useLoadOptimizer = 1; }},
        {"hosts", check("O&ptimize hosts file"), [](COptions& o) { o.useHostsOptimizer = 1; }},
        {"stopper", check("Enable &Stopper"), [](COptions& o) { o.disconnectStopperEnabled = 0; }},
        {"interval", number(PgApp, "Interval in minutes", "60"),
         [](COptions& o) { o.disconnectStopperInterval = 60; }},
        {"levels", number(PgPre, "Max levels deep", "5"), [](COptions& o) { o.maxLevelDeep = 5; }},
        {"threads", number(PgPre, "Max concurrent tasks", "32"),
         [](COptions& o) { o.maxConcurrentThreads = 32; }},
        {"file size", number(PgPre, "Max file size (KB)", "1"),
         [](COptions& o) { o.maxFileSizeKb = 1; }},
        {"wait", number(PgPre, "Wait for browser (seconds)", "60"),
         [](COptions& o) { o.waitForBrowser = 60; }},
        {"timeout", number(PgPre, "Task timeout (minutes)", "1"),
         [](COptions& o) { o.prefetchTaskTimeout = 1; }},
        {"same server", check("Only &current server URLs"),
         [](COptions& o) { o.sameServerOnly = 1; }},
        {"robots", check("Use &robots.txt"), [](COptions& o) { o.useRobotsTxt = 0; }},
        {"text first", check("&Text first, then images"),
         [](COptions& o) { o.prefetchHtmlBeforeImages = 0; }},
        {"ie radio",
         [](OptionsDlgTest&, COptionsDlg& d) {
             auto* page = static_cast<COptionsPage2*>(d.Page(COptionsDlg::kPagePrefetch));
             page->IeDisable()->click(); // enables Internet Explorer again
             // Has to come after the click above: click() does nothing on a disabled button, and
             // this one stays disabled as long as its browser is.
             page->IeRadio()->click();
         },
         [](COptions& o) {
             // The only case that changes two settings, since the radio button cannot be reached
             // without lifting the disable box first.
             o.disableIePrefetching = 0;
             o.defaultBrowserIe = 1;
         }},
        {"data dir", edit(&COptionsPage3::DataDirectoryEdit, newDir.c_str()),
         [newDir](COptions& o) { o.dmDataDirectory = newDir; }},
        {"download dir", edit(&COptionsPage3::DownloadDirectoryEdit, newDir.c_str()),
         [newDir](COptions& o) { o.dmDownloadDirectory = newDir; }},
        {"user", edit(&COptionsPage3::UserNameEdit, "anonymous"),
         [](COptions& o) { o.dmUserName = "anonymous"; }},
        {"password", edit(&COptionsPage3::PasswordEdit, "other"),
         [](COptions& o) { o.dmPassword = "other"; }},
        {"retry", number(PgDl, "Retry count", "0"), [](COptions& o) { o.dmRetryCount = 0; }},
        {"recovery", number(PgDl, "Recovery time", "9999"),
         [](COptions& o) { o.dmRecoveryTime = 9999; }},
        {"dm max tasks", number(PgDl, "Max concurrent tasks", "20"),
         [](COptions& o) { o.dmMaxTasks = 20; }},
        {"per server", number(PgDl, "Max tasks per server", "20"),
         [](COptions& o) { o.dmMaxTasksPerServer = 20; }},
        {"alerts", check("&Inform user when ready"), [](COptions& o) { o.dmAlerts = 0; }},
        {"stopped", check("Mark new tasks as \"&stopped\""),
         [](COptions& o) { o.dmMarkNewTaskStopped = 0; }},
        {"track", check("&Track URL History"), [](COptions& o) { o.trackNavigatedHistory = 1; }},
        {"save history", check("Automatically save Favorites"),
         [](COptions& o) { o.saveNavigatedHistory = 0; }},
        {"move to", check("&Move to bookmarks after"),
         [](COptions& o) { o.autoMoveToBookmarks = 1; }},
        {"hits", number(PgFav, "Move to bookmarks after", "999"),
         [](COptions& o) { o.hitsToMoveToBookmarks = 999; }},
        {"move from", check("&Delete bookmarks not used for"),
         [](COptions& o) { o.autoMoveFromBookmarks = 1; }},
        {"idle days", number(PgFav, "Delete bookmarks not used for", "1"),
         [](COptions& o) { o.idleDaysToMoveFromBookmarks = 1; }},
        {"refresh", check("Refresh bookmarks every"), [](COptions& o) { o.refreshBookmarks = 1; }},
        {"refresh days", number(PgFav, "Refresh bookmarks every", "30"),
         [](COptions& o) { o.bookmarkRefreshDays = 30; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so an earlier edit cannot leak into a later comparison.
        COptionsDlg dialog(base, 0);
        c.edit(*this, dialog);
        dialog.accept();
        // Prints the recorded boxes on failure, because a refused OK gives its reason only there.
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << testing::PrintToString(BoxTexts());
        COptions expected;
        expected.AssignFrom(base);
        c.expected(expected);
        // Comparing whole snapshots, not just the edited field, is what catches a control that
        // also writes to a neighbouring setting.
        EXPECT_EQ(TakeSnapshot(dialog.Result()), TakeSnapshot(expected));
    }
}

// A number edit, found by page and accessible name, the text typed into it, and the full text of
// the single box OK must then show.
struct RefuseCase {
    int page;
    const char* name;
    const char* typed;
    const char* message;
};

TEST_F(OptionsDlgTest, Numbers_outside_their_range_are_refused_with_a_message) {
    // The numbers sit one step outside their range: 61 for 1 to 60, 0 for a range that starts at
    // 1. The empty text checks that a blank edit is refused in the same way and not read as zero.
    const RefuseCase cases[] = {
        {COptionsDlg::kPageApplication, "Interval in minutes", "61",
         "Interval in minutes: Invalid value\nEnter a number from 1 to 60."},
        {COptionsDlg::kPagePrefetch, "Max levels deep", "0",
         "Max levels deep: Invalid value\nEnter a number from 1 to 5."},
        {COptionsDlg::kPagePrefetch, "Max levels deep", "6",
         "Max levels deep: Invalid value\nEnter a number from 1 to 5."},
        {COptionsDlg::kPagePrefetch, "Max concurrent tasks", "33",
         "Max concurrent tasks: Invalid value\nEnter a number from 1 to 32."},
        {COptionsDlg::kPagePrefetch, "Max file size (KB)", "1000",
         "Max file size (KB): Invalid value\nEnter a number from 1 to 999."},
        {COptionsDlg::kPagePrefetch, "Wait for browser (seconds)", "",
         "Wait for browser (seconds): Invalid value\nEnter a number from 1 to 60."},
        {COptionsDlg::kPagePrefetch, "Task timeout (minutes)", "0",
         "Task timeout (minutes): Invalid value\nEnter a number from 1 to 60."},
        {COptionsDlg::kPageDownload, "Retry count", "1000",
         "Retry count: Invalid value\nEnter a number from 0 to 999."},
        {COptionsDlg::kPageDownload, "Recovery time", "10000",
         "Recovery time: Invalid value\nEnter a number from 0 to 9999."},
        {COptionsDlg::kPageDownload, "Max concurrent tasks", "0",
         "Max concurrent tasks: Invalid value\nEnter a number from 1 to 20."},
        {COptionsDlg::kPageDownload, "Max tasks per server", "21",
         "Max tasks per server: Invalid value\nEnter a number from 1 to 20."},
        {COptionsDlg::kPageFavorites, "Move to bookmarks after", "0",
         "Move to bookmarks after: Invalid value\nEnter a number from 1 to 999."},
        {COptionsDlg::kPageFavorites, "Delete bookmarks not used for", "1000",
         "Delete bookmarks not used for: Invalid value\nEnter a number from 1 to 999."},
        {COptionsDlg::kPageFavorites, "Refresh bookmarks every", "0",
         "Refresh bookmarks every: Invalid value\nEnter a number from 1 to 999."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = '" + c.typed + "'");
        // The comparison with a one-element vector below needs a recorder without the previous
        // case's box.
        desktop.Clear();
        // Opened on another page: OK must find the bad number and open its page.
        COptionsDlg dialog(base, (c.page + 1) % COptionsDlg::kPageCount);
        dialog.show();
        // The edit is found although its page is not the current one, since the search follows the
        // widget tree and not what is visible.
        CSpinEdit* spin = Spin(dialog, c.page, QString::fromUtf8(c.name));
        Type(spin, QString::fromUtf8(c.typed));
        // The edit must not clamp or drop what is typed. If 61 became 60 here, OK would have
        // nothing to refuse.
        EXPECT_EQ(spin->text(), QString::fromUtf8(c.typed)); // typed as it stands
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // Exactly one box: checking stops at the bad number and does not report it twice.
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(dialog.ActivePage(), c.page);
        // Focus goes to the edit in question, so the user can correct it right away.
        EXPECT_EQ(dialog.focusWidget(), spin);
        // OK is all or nothing: a single bad number keeps the values of the other pages out of
        // Result() too.
        EXPECT_EQ(TakeSnapshot(dialog.Result()), TakeSnapshot(base)); // nothing written
    }
}

TEST_F(OptionsDlgTest, Leaving_a_page_with_a_bad_number_is_refused) {
    COptionsDlg dialog(base, COptionsDlg::kPagePrefetch);
    dialog.show();
    Type(Spin(dialog, COptionsDlg::kPagePrefetch, "Max levels deep"), "9");
    // Asks for another page the way a click on its tab would. The limit is 5, so the 9 is refused
    // and the dialog returns to the page it was on.
    dialog.Tabs()->setCurrentIndex(COptionsDlg::kPageFavorites);
    EXPECT_EQ(dialog.ActivePage(), COptionsDlg::kPagePrefetch);
    // One box, not two: going back to the old page must not judge the bad number a second time.
    EXPECT_EQ(desktop.Boxes().size(), 1u);

    // With a valid number in place the same switch goes through, so the refusal leaves nothing
    // behind that blocks later ones.
    Type(Spin(dialog, COptionsDlg::kPagePrefetch, "Max levels deep"), "4");
    dialog.Tabs()->setCurrentIndex(COptionsDlg::kPageFavorites);
    EXPECT_EQ(dialog.ActivePage(), COptionsDlg::kPageFavorites);
    dialog.accept();
    EXPECT_EQ(dialog.Result().maxLevelDeep, 4);
}

TEST_F(OptionsDlgTest, Hosts_file_is_a_full_path_to_a_regular_file_while_the_optimizer_is_on) {
    const std::string dir = MakeTempDir("hosts-choice");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // dialog looks at it.
    std::ofstream(dir + "/hosts") << "127.0.0.1 localhost\n";
    // The link leads to a regular file, yet it must be refused: the check is about the path itself
    // and not about what it points to.
    std::filesystem::create_symlink(dir + "/hosts", dir + "/link");
    // In `typed` and `refusal`, @ stands for the temporary directory, whose name is known only at
    // run time. "@/not-yet" is accepted, so the file need not exist yet.
    const struct {
        const char* typed;
        bool optimizer;
        const char* refusal; ///< empty: accepted
    } cases[] = {
        {"hosts", true, "The hosts file must be a full path, such as /etc/hosts."},
        {"", true, "The hosts file must be a full path, such as /etc/hosts."},
        {"@/", true, "@ is not a regular file: choose the hosts file itself."},
        {"@/link", true, "@/link is not a regular file: choose the hosts file itself."},
        {"@/hosts", true, ""},
        {"@/not-yet", true, ""},
        {"hosts", false, ""}, // not used while the optimizer is off
    };
    for (const auto& c : cases) {
        std::string typed = c.typed;
        // Only a leading @ is replaced: "@/link" becomes the directory followed by "/link", while
        // "hosts" stays a relative path.
        if (!typed.empty() && typed[0] == '@')
            typed = dir + typed.substr(1);
        // "@/" names the directory itself. The slash is dropped so that the typed path reads the
        // same as the one in the expected message.
        if (typed == dir + "/")
            typed = dir;
        SCOPED_TRACE(typed);
        desktop.Clear();
        COptions options;
        options.AssignFrom(base);
        options.useHostsOptimizer = c.optimizer;
        COptionsDlg dialog(options, COptionsDlg::kPageApplication);
        auto* page = static_cast<COptionsPage1*>(dialog.Page(COptionsDlg::kPageApplication));
        EXPECT_EQ(page->HostsFileEdit()->isEnabled(), c.optimizer);
        // setText also works on a disabled edit, which is how the last case gets a relative path
        // in while the optimizer is off.
        page->HostsFileEdit()->setText(QString::fromStdString(typed));
        dialog.accept();
        std::string refusal = c.refusal;
        // Each message holds at most one @, so replacing the first is enough. The full-path
        // message has none and is compared as it is.
        if (refusal.find('@') != std::string::npos)
            refusal.replace(refusal.find('@'), 1, dir);
        if (refusal.empty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // Covers the case with the optimizer off too: "hosts" is stored as typed, without
            // being checked.
            EXPECT_EQ(dialog.Result().hostsFile, typed);
        } else {
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            ASSERT_EQ(desktop.Boxes().size(), 1u);
            EXPECT_EQ(desktop.Boxes()[0].text, refusal);
        }
    }
}

TEST_F(OptionsDlgTest, Interval_is_edited_only_while_the_stopper_is_on) {
    COptionsDlg dialog(base, 0);
    auto* page = static_cast<COptionsPage1*>(dialog.Page(COptionsDlg::kPageApplication));
    EXPECT_TRUE(page->IntervalEdit()->isEnabled());
    // 99 is above the limit of 60, so OK would refuse it if the edit were still enabled.
    Type(page->IntervalEdit(), "99");
    // The stopper is on in `base`, so this click turns it off.
    page->StopperBox()->click();
    EXPECT_FALSE(page->IntervalEdit()->isEnabled());
    dialog.accept(); // a disabled edit is not judged, and its bad number not stored
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Result().disconnectStopperEnabled, 0);
    EXPECT_EQ(dialog.Result().disconnectStopperInterval, base.disconnectStopperInterval);

    // The rule also has to hold from the start, for a dialog opened on options whose stopper is
    // already off, and not only after a click.
    COptions off;
    off.AssignFrom(base);
    off.disconnectStopperEnabled = 0;
    COptionsDlg shown(off, 0);
    EXPECT_FALSE(static_cast<COptionsPage1*>(shown.Page(0))->IntervalEdit()->isEnabled());
}

// Texts from top to bottom; the order matters to the callers, which check where new entries go.
std::vector<std::string> Rows(const QListWidget& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i)
        rows.push_back(list.item(i)->text().toStdString());
    return rows;
}

TEST_F(OptionsDlgTest, Lists_take_new_entries_and_refuse_bad_ones_with_the_reason) {
    COptionsDlg dialog(base, COptionsDlg::kPagePrefetch);
    auto* page = static_cast<COptionsPage2*>(dialog.Page(COptionsDlg::kPagePrefetch));
    std::string answer;
    // Plays the user in the modal entry dialog: it fills in `answer` and confirms. `answer` is
    // captured by reference, so each case sets it before calling the page. The cast holds because
    // the calls made here open no other kind of modal dialog.
    main.onModal = [&answer](QDialog& d) {
        static_cast<CEntryDlg&>(d).SetText(answer);
        return int(QDialog::Accepted);
    };
    // Used as an index into `lists` below, so both have to keep the same order.
    enum Which { Extensions, Servers, Words };
    // Entries are brought into a common form before they are compared: ".HTM" meets the existing
    // "htm", "Log-Out" meets "logout", and "ADS.example.com/banner" comes down to the server
    // already in `base`. What is left after that may still be invalid, as with "...", which has
    // nothing but dots.
    const struct {
        std::string typed;
        Which which;
        const char* message; ///< null: taken
    } cases[] = {
        {".HTM", Extensions, "Could not add extension: Value already exists"},
        {"...", Extensions, "Could not add extension: Invalid value"},
        {".asp", Extensions, nullptr},
        {"ftp://files.example.com", Servers, "Could not add server: Invalid value"},
        {"ADS.example.com/banner", Servers, "Could not add server: Value already exists"},
        {"http://www.example.org/some/page.html", Servers, nullptr},
        {"Log-Out", Words, "Could not add word: Value already exists"},
        {"check out", Words, "Could not add word: Invalid value"},
        {"Checkout", Words, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        desktop.Clear();
        QListWidget* lists[] = {page->ExtensionList(), page->ServerList(), page->WordList()};
        QListWidget* list = lists[c.which];
        // Taken before the call, so each case is judged by its own change in length, whatever
        // earlier cases added.
        const int rows = list->count();
        answer = c.typed;
        if (c.which == Extensions)
            page->AddExtension();
        else if (c.which == Servers)
            page->AddServer();
        else
            page->AddWord();
        if (c.message != nullptr) {
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
            EXPECT_EQ(list->count(), rows);
        } else {
            EXPECT_TRUE(desktop.Boxes().empty());
            EXPECT_EQ(list->count(), rows + 1);
        }
    }
    // New entries go to the top, in their cleaned form: "Checkout" as "checkout", ".asp" as "asp",
    // and the long address as its server name alone. The row numbers used for deleting below
    // depend on this.
    EXPECT_EQ(Rows(*page->WordList()).front(), "checkout");
    EXPECT_EQ(Rows(*page->ExtensionList()).front(), "asp");
    EXPECT_EQ(Rows(*page->ServerList()),
              (std::vector<std::string>{"www.example.org", "ads.example.com"}));

    // Cancelled entry dialogs add nothing.
    main.onModal = nullptr;
    page->AddExtension();
    // Ten defaults, "php" from `base` and "asp" from the loop make 12; the cancelled dialog adds
    // no thirteenth.
    EXPECT_EQ(page->ExtensionList()->count(), 12);

    page->ServerList()->selectAll();
    page->DeleteServers();
    // Deleting works on the selection, so it is cleared first and only the chosen row goes.
    page->ExtensionList()->clearSelection();
    page->ExtensionList()->item(1)->setSelected(true); // "htm"
    page->DeleteExtensions();
    page->WordList()->clearSelection();
    page->WordList()->item(0)->setSelected(true); // "checkout"
    page->DeleteWords();
    // Row 0 is a different word now: with "checkout" gone, "logout" has moved up.
    page->WordList()->item(0)->setSelected(true); // "logout"
    page->DeleteWords();
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Both servers were selected, the one from `base` and the one added above, so the list ends up
    // empty.
    EXPECT_EQ(dialog.Result().dontPrefetch.Count(), 0);
    EXPECT_FALSE(dialog.Result().extensions.Contains("htm"));
    EXPECT_TRUE(dialog.Result().extensions.Contains("asp"));
    // 12 less "htm".
    EXPECT_EQ(dialog.Result().extensions.Count(), 11);
    // Eight default words plus "checkout", then two deleted.
    EXPECT_EQ(dialog.Result().actionWords.Count(), 7);
    EXPECT_FALSE(dialog.Result().actionWords.Contains("logout"));
}

TEST_F(OptionsDlgTest, Default_resets_what_the_pages_edit_and_keeps_the_rest) {
    COptionsDlg dialog(base, 0);
    // Default only refills the controls. The dialog stays open, and the values reach Result()
    // through the accept() that follows.
    dialog.DefaultButton()->click();
    EXPECT_EQ(dialog.result(), 0); // still open
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const COptions& result = dialog.Result();
    // Each of these differed in `base`: the level was 3, always on top was 1 and the refresh
    // period was 19 days.
    EXPECT_EQ(result.maxLevelDeep, 2);
    EXPECT_EQ(result.alwaysOnTop, 0);
    EXPECT_EQ(result.bookmarkRefreshDays, 7);
    EXPECT_EQ(result.dmUserName, "anonymous");
    EXPECT_EQ(result.dmPassword, COptions::kDefaultDmPassword);
    // Back to the ten defaults: the lists are replaced, not merged, so "php" and the server from
    // `base` are gone.
    EXPECT_EQ(result.extensions.Count(), 10);
    EXPECT_EQ(result.dontPrefetch.Count(), 0);
    EXPECT_EQ(result.actionWords.Count(), 8);
    EXPECT_EQ(result.defaultBrowserIe, 1);
    // Directories already chosen stay; settings the dialog does not show are untouched.
    EXPECT_EQ(result.dmDataDirectory, base.dmDataDirectory);
    EXPECT_EQ(result.dmDownloadDirectory, base.dmDownloadDirectory);
    EXPECT_EQ(result.showToolBar, base.showToolBar);
    EXPECT_EQ(result.quitOnClose, 0);
    EXPECT_EQ(result.hostsFile, "/etc/hosts");
    // The dialog has no control for this one or the next, so Default must leave them at their
    // values from `base`.
    EXPECT_EQ(result.hostsObsoletePeriod, base.hostsObsoletePeriod);
    EXPECT_EQ(result.promptNsHttpHandler, base.promptNsHttpHandler);
}

TEST_F(OptionsDlgTest, Opens_the_remembered_page_and_reports_the_active_one) {
    // -1 and 99 stand for a remembered page number that no longer fits. Both must open page 0
    // instead of failing.
    for (int page : {-1, 0, 2, 3, 4, 99}) {
        COptionsDlg dialog(base, page);
        EXPECT_EQ(dialog.ActivePage(), page >= 0 && page < COptionsDlg::kPageCount ? page : 0)
            << page;
    }
    COptionsDlg dialog(base, 3);
    dialog.Tabs()->setCurrentIndex(1);
    // The active page can still be read after Cancel, so a caller can remember it however the
    // dialog was closed.
    dialog.reject();
    EXPECT_EQ(dialog.ActivePage(), 1);
    // Fixes the tab order, which the stored page number depends on: with the tabs reordered, a
    // remembered 3 would open something other than Favorites.
    const QStringList titles{"Application", "Prefetch", "Download", "Favorites", "Browsers"};
    for (int i = 0; i < COptionsDlg::kPageCount; ++i)
        EXPECT_EQ(dialog.Tabs()->tabText(i), titles[i]);
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(dialog.DefaultButton()->text(), "De&fault");
}

TEST_F(OptionsDlgTest, A_narrow_page_stacks_its_rows_so_it_scrolls_down_never_sideways) {
    COptionsDlg dialog(base, 1);
    dialog.show(); // hidden layouts keep their old measures
    QCoreApplication::processEvents();
    CBaseOptionsPage* page = dialog.Page(1); // the widest page: numbers beside checks
    // The width the page asks for with its rows side by side, kept for the way back.
    const int wide = page->minimumSizeHint().width();
    page->FitWidth(380); // what the 400 x 320 dialog leaves it
    QCoreApplication::processEvents();
    EXPECT_LE(page->minimumSizeHint().width(), 380);
    // Makes the check above count: a page that was narrower than 380 from the start would pass
    // without stacking anything.
    EXPECT_GT(wide, 380);
    // Given its full width again, the page has to undo the stacking and arrive at the same measure
    // as before.
    page->FitWidth(wide);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->minimumSizeHint().width(), wide);
}

TEST_F(OptionsDlgTest, At_400_by_320_every_page_scrolls_down_only) {
    COptionsDlg dialog(base, 0);
    dialog.show();
    QCoreApplication::processEvents();
    dialog.resize(400, 320); // after its first showing, which sizes it for the screen
    QCoreApplication::processEvents();
    // Each page is made current and its events are processed before it is looked at, since a page
    // behind another tab has not been laid out for this size.
    for (int index = 0; index < dialog.Tabs()->count(); ++index) {
        dialog.Tabs()->setCurrentIndex(index);
        QCoreApplication::processEvents();
        // Each tab holds a scroll area with the page inside. The cast gives null for anything
        // else, and the ASSERT then stops before it is used.
        auto* area = qobject_cast<QScrollArea*>(dialog.Tabs()->widget(index));
        ASSERT_NE(area, nullptr);
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
            << dialog.Tabs()->tabText(index).toStdString() << ": page "
            << area->widget()->minimumSizeHint().width() << " in "
            << area->viewport()->width();
    }
}

TEST_F(OptionsDlgTest, A_missing_directory_is_created_only_when_the_user_agrees) {
    const std::string missing = Home() + "/new/data";
    COptions options;
    options.AssignFrom(base);
    options.dmDataDirectory = missing;

    COptionsDlg refused(options, 0);
    refused.show();
    // Queued before accept(), because the question is asked and answered inside that call.
    desktop.QueueAnswer(platform::IDNO);
    refused.accept();
    EXPECT_NE(refused.result(), QDialog::Accepted);
    // The dialog was opened on page 0, so a No has to lead the user to the page with the directory
    // in question.
    EXPECT_EQ(refused.ActivePage(), COptionsDlg::kPageDownload);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              missing + ": Directory doesnt exist.\r\n Would you like to create "
                                        "this directory?"});
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The refusal is not remembered: a second OK on the same dialog asks again, and this time the
    // directory is created and the dialog closes.
    desktop.QueueAnswer(platform::IDYES);
    refused.accept();
    EXPECT_EQ(refused.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    EXPECT_EQ(refused.Result().dmDataDirectory, missing);
}

TEST_F(OptionsDlgTest, A_directory_that_cannot_be_created_is_refused_with_the_reason) {
    // A directory cannot be created below a regular file, whatever rights the test runs with, so
    // the failure does not depend on the account.
    const std::string file = Home() + "/plain-file";
    std::ofstream(file) << "x";
    COptions options;
    options.AssignFrom(base);
    options.dmDownloadDirectory = file + "/below";
    COptionsDlg dialog(options, COptionsDlg::kPageDownload);
    desktop.QueueAnswer(platform::IDYES);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // First the question, answered with Yes, then the error. The ASSERT also guards the access to
    // the second box below.
    ASSERT_EQ(desktop.Boxes().size(), 2u);
    // rfind with position 0 tests for a prefix. Only the fixed start is compared, as the reason
    // after it may vary with the system.
    EXPECT_EQ(desktop.Boxes()[1].text.rfind("Error creating directory: ", 0), 0u)
        << desktop.Boxes()[1].text;
}

// Input first, then what the page must show. In the cases below a disable box is enabled when its
// browser is installed, and a radio button when its browser is installed and not disabled.
struct BrowserCase {
    const char* name;
    bool ie, ns;           ///< installed
    bool ieOff, nsOff;     ///< "Disable" set in the settings
    bool defaultIe;        ///< stored default
    bool shownIe;          ///< default shown
    bool ieRadio, nsRadio; ///< radio buttons enabled
    bool ieBox, nsBox;     ///< "Disable" boxes enabled
};

TEST(OptionsBrowserTest, Default_browser_follows_presence_and_the_disable_boxes) {
    // The stored default is shown if that browser can be used, otherwise the other one, and
    // Internet Explorer if neither can. In "ie disabled" the stored default is Internet Explorer
    // but Netscape is shown; in "both disabled" Netscape is stored and Internet Explorer is shown.
    const BrowserCase cases[] = {
        {"both", true, true, false, false, false, false, true, true, true, true},
        {"no netscape", true, false, false, false, false, true, true, false, true, false},
        {"no explorer", false, true, false, false, true, false, false, true, false, true},
        {"none", false, false, false, false, false, true, false, false, false, false},
        {"ie disabled", true, true, true, false, true, false, false, true, true, true},
        {"both disabled", true, true, true, true, false, true, false, false, true, true},
    };
    CTestApp app;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are removed first, because registrations from the previous case would
        // otherwise count as installed browsers in this one.
        platform::RegDeleteTree(platform::HKEY_CLASSES_ROOT, "InternetExplorer.Application");
        platform::RegDeleteTree(platform::HKEY_CLASSES_ROOT, "Netscape.Network.1");
        if (c.ie)
            RegisterClass("InternetExplorer.Application");
        if (c.ns)
            RegisterClass("Netscape.Network.1");
        COptions options;
        options.disableIePrefetching = c.ieOff;
        options.disableNsPrefetching = c.nsOff;
        options.defaultBrowserIe = c.defaultIe;
        COptionsDlg dialog(options, 1);
        auto* page = static_cast<COptionsPage2*>(dialog.Page(1));
        EXPECT_EQ(page->IeRadio()->isChecked(), c.shownIe);
        EXPECT_EQ(page->NsRadio()->isChecked(), !c.shownIe);
        EXPECT_EQ(page->IeRadio()->isEnabled(), c.ieRadio);
        EXPECT_EQ(page->NsRadio()->isEnabled(), c.nsRadio);
        EXPECT_EQ(page->IeDisable()->isEnabled(), c.ieBox);
        EXPECT_EQ(page->NsDisable()->isEnabled(), c.nsBox);
    }
}

TEST(OptionsBrowserTest, Chromium_and_Firefox_rows_follow_their_desktop_entries) {
    CTestApp app;
    const std::string share = tw::test::MakeTempDir("share");
    std::filesystem::create_directories(share + "/applications");
    // Browsers are looked up through desktop entries under the XDG data directories. This one
    // starts with an empty applications folder that the test fills later.
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    // Points the system-wide search at an empty directory, so browsers installed on the test
    // machine do not appear in the rows.
    setenv("XDG_DATA_DIRS", tw::test::MakeTempDir("no-share").c_str(), 1);
    // Puts the registry into a known state: Internet Explorer absent, Netscape present. The
    // expected texts below show the first hidden and the second shown.
    platform::RegDeleteTree(platform::HKEY_CLASSES_ROOT, "InternetExplorer.Application");
    platform::RegDeleteTree(platform::HKEY_CLASSES_ROOT, "Netscape.Network.1");
    RegisterClass("Netscape.Network.1");
    // Packs the state of the browser rows into one line of text, so a single comparison covers it
    // all. It asks isHidden rather than isVisible because the dialogs here are not shown, and
    // isVisible would be false for all their widgets.
    const auto rows = [](const COptionsPage2& page) {
        std::string shown;
        for (const QLabel* label : page.WebBrowserLabels())
            shown += label->text().toStdString() + (label->isEnabled() ? " on; " : " off; ");
        shown += page.WebDisable()->isEnabled() ? "Disable on" : "Disable off";
        shown += page.IeRadio()->isHidden() ? ", IE hidden" : ", IE shown";
        shown += page.NsRadio()->isHidden() ? ", NS hidden" : ", NS shown";
        return shown;
    };
    COptions options;
    {
        COptionsDlg dialog(options, 1);
        EXPECT_EQ(rows(*static_cast<COptionsPage2*>(dialog.Page(1))),
                  "Chromium (not installed) off; Firefox (not installed) off; Disable off, "
                  "IE hidden, NS shown");
    }
    // Written and closed within the statement, so the entry is there when the second dialog is
    // built. Its Name, "Firefox ESR", must replace the plain "Firefox" in the label.
    std::ofstream(share + "/applications/firefox-esr.desktop")
        << "[Desktop Entry]\nName=Firefox ESR\nExec=/bin/true %u\n";
    {
        // Built anew, so that the page meets the entry added since the first dialog.
        COptionsDlg dialog(options, 1);
        EXPECT_EQ(rows(*static_cast<COptionsPage2*>(dialog.Page(1))),
                  "Chromium (not installed) off; Firefox ESR on; Disable on, IE hidden, NS shown");
    }
    // The environment belongs to the whole process, so the test directories must not stay in it
    // for the tests that run afterwards.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
}

TEST_F(OptionsDlgTest, Disabling_the_default_browser_makes_the_other_the_default) {
    COptions options;
    options.AssignFrom(base);
    // `base` has Internet Explorer disabled and Netscape as the default; both are turned round, so
    // that the first click below hits the current default.
    options.disableIePrefetching = 0;
    options.defaultBrowserIe = 1;
    COptionsDlg dialog(options, 1);
    auto* page = static_cast<COptionsPage2*>(dialog.Page(1));
    // Netscape is still usable, so the default moves to it in the same click.
    page->IeDisable()->click();
    EXPECT_TRUE(page->NsRadio()->isChecked());
    EXPECT_FALSE(page->IeRadio()->isEnabled());
    page->NsDisable()->click(); // Netscape off too: no switch, its radio button disabled
    EXPECT_TRUE(page->NsRadio()->isChecked());
    EXPECT_FALSE(page->NsRadio()->isEnabled());
    page->IeDisable()->click(); // Internet Explorer back: it becomes the default again
    EXPECT_TRUE(page->IeRadio()->isChecked());
    EXPECT_TRUE(page->IeRadio()->isEnabled());
    dialog.accept();
    // The stored values must follow the last state of the controls, including the switches of the
    // default that no radio button was clicked for.
    EXPECT_EQ(dialog.Result().defaultBrowserIe, 1);
    EXPECT_EQ(dialog.Result().disableIePrefetching, 0);
    EXPECT_EQ(dialog.Result().disableNsPrefetching, 1);
}

} // namespace
