// The messages the main dialog receives and where it sends them.
#include "tests/ui/ui_test_support.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "download/task/dm_task.h"
#include "download/download_mgr.h"
#include "resources/string_table.h"
#include "pagekit/messages.h"
#include "ui/main_dialog/tw_tab_ctrl.h"
#include "ui/tray/tray_menu.h"

#include <QAction>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace tw::test {
namespace {

using platform::PostMessage;

// Posts messages to the main window, pumps the queue and checks where each one ended: in a fake
// page's record, the tray menu, the tray icon, the toolbar or the dialog's own state. Start
// without arguments gives a Prefetch and a Performance page and leaves the dialog hidden in the
// tray, so several tests rely on there being no Download page. A record sent in LPARAM belongs to
// the receiver once it is posted, which is why the tests allocate with new and do not delete.
class MainDialogRoute : public MainDialogTest {
  protected:
    platform::HWND Main() const { return dialog->MainWindowHandle(); }
    std::string MenuText(platform::UINT id) const {
        return dialog->TrayMenu()->Item(id)->text().toStdString();
    }
    // Gives 0 unless there is exactly one icon, so a comparison with an icon's resource also fails
    // when pausing adds a second icon instead of changing the first.
    platform::UINT TrayIconResource() const {
        auto icons = desktop.TrayIcons();
        return icons.size() == 1 ? icons.front().iconResource : 0;
    }
};

TEST_F(MainDialogRoute, NotificationsGoToThePrefetchPageWhichDeletesThem) {
    Start();
    for (uint32_t code : {ui_code::UrlLoaded, ui_code::UserNavigated, ui_code::PageTitleFound}) {
        auto* msg = new CUiMsg(code, nullptr, 0, "http://a.test/" + std::to_string(code));
        ASSERT_TRUE(
            PostMessage(Main(), WM_TW_UI_NOTIFY, code, reinterpret_cast<platform::LPARAM>(msg)));
    }
    Pump();
    const auto& got = Page(PageKind::Prefetch)->messages;
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, ui_code::UrlLoaded);
    EXPECT_EQ(got[1].text, "http://a.test/1021");
    EXPECT_TRUE(Page(PageKind::Performance)->messages.empty());
}

TEST_F(MainDialogRoute, WithoutAPageToTakeThemRecordsAreFreedNotLost) {
    // Leaks would fail this test under the address sanitizer.
    Start({PageKind::Performance});
    auto* msg = new CUiMsg(ui_code::UrlLoaded, nullptr, 0, "http://a.test/");
    PostMessage(Main(), WM_TW_UI_NOTIFY, msg->code, reinterpret_cast<platform::LPARAM>(msg));
    // The code decides which page would take the link. With only a Performance page, none of the
    // three named kinds finds a taker, and the bare 7 goes the same way.
    for (platform::WPARAM code :
         {kDropDownload, kDropViewZip, kDropAccelerate, platform::WPARAM{7}}) {
        auto* link = new CDroppedLink{static_cast<int>(code), "http://b.test/"};
        PostMessage(Main(), WM_TW_DROPPED_LINK, code, reinterpret_cast<platform::LPARAM>(link));
    }
    PostMessage(Main(), WM_TW_UI_NOTIFY, 0, 0); // no record at all: ignored
    PostMessage(Main(), WM_TW_DOWNLOAD, 1, 0);
    // What LPARAM holds depends on the code in WPARAM: a record to free for kSnapshot, a plain
    // number for kFinished. Freeing without looking at the code would treat the 7 below as a
    // pointer.
    PostMessage(Main(), WM_TW_DOWNLOAD, dm_notify::kSnapshot,
                reinterpret_cast<platform::LPARAM>(new DmTaskInfo));
    PostMessage(Main(), WM_TW_DOWNLOAD, dm_notify::kFinished, 7); // a task number, no record
    PostMessage(Main(), WM_TW_ZIP_MEMBERS, 1, 0);
    Pump();
    EXPECT_TRUE(Page(PageKind::Performance)->messages.empty());
}

TEST_F(MainDialogRoute, DroppedLinksAndToolbarCommandsReachTheirPage) {
    Start();
    auto* accelerate = new CDroppedLink{int(kDropAccelerate), "http://c.test/"};
    PostMessage(Main(), WM_TW_DROPPED_LINK, kDropAccelerate,
                reinterpret_cast<platform::LPARAM>(accelerate));
    auto* download = new CDroppedLink{int(kDropDownload), "http://d.test/"};
    PostMessage(Main(), WM_TW_DROPPED_LINK, kDropDownload,
                reinterpret_cast<platform::LPARAM>(download));
    PostMessage(Main(), WM_COMMAND, cmd::ToolbarAccelerate, 0);
    PostMessage(Main(), WM_COMMAND, cmd::ToolbarDownload, 0); // no download page yet
    Pump();
    const auto& got = Page(PageKind::Prefetch)->messages;
    // Four messages were posted and two arrive: the download link and the download command have no
    // page here.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_TW_DROPPED_LINK);
    EXPECT_EQ(got[0].text, "http://c.test/");
    EXPECT_EQ(got[1].message, WM_COMMAND);
    // The command is translated on its way: the toolbar's ToolbarAccelerate reaches the page as
    // AccelerateNow.
    EXPECT_EQ(got[1].wParam, cmd::AccelerateNow);
}

TEST_F(MainDialogRoute, DownloadCommandsBringTheDownloadTabForward) {
    const struct {
        const char* name;
        // The window is passed in because every round builds a new dialog with a handle of its
        // own.
        std::function<void(platform::HWND)> send;
    } cases[] = {
        {"Download File", [](platform::HWND main) {
             PostMessage(main, WM_COMMAND, cmd::ToolbarDownload, 0);
         }},
        {"View ZIP", [](platform::HWND main) {
             PostMessage(main, WM_COMMAND, cmd::ToolbarViewZip, 0);
         }},
        {"a dropped link", [](platform::HWND main) {
             auto* link = new CDroppedLink{int(kDropDownload), "http://d.test/"};
             PostMessage(main, WM_TW_DROPPED_LINK, kDropDownload,
                         reinterpret_cast<platform::LPARAM>(link));
         }},
    };
    for (const auto& c : cases) {
        Start({PageKind::Prefetch, PageKind::Download});
        // Hidden before the message, so being visible afterwards is the message's doing.
        ASSERT_TRUE(dialog->IsHiddenInTray()) << c.name;
        c.send(Main());
        Pump();
        EXPECT_TRUE(dialog->isVisible()) << c.name;
        EXPECT_EQ(dialog->TabCtrl()->currentWidget(), Page(PageKind::Download)) << c.name;
        const auto& got = Page(PageKind::Download)->messages;
        // Other messages to the page are left out of the count. Exactly one must remain, as two
        // would mean that the request was handed on twice.
        EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                [](const FakePage::Message& m) {
                                    return m.message == WM_COMMAND ||
                                           m.message == WM_TW_DROPPED_LINK;
                                }),
                  1)
            << c.name;
        // The dialog goes first, then the list of fakes. The next round makes pages of the same
        // kinds, and Page must not find one from the dialog just destroyed.
        dialog.reset();
        fakes.clear();
    }
}

TEST_F(MainDialogRoute, TheToolbarIsAToolWindowWhoseTipsShowAlways) {
    Start();
    CToolBarWnd* toolbar = dialog->ToolBar();
    ASSERT_NE(toolbar, nullptr);
    // Qt normally shows tips only in an active window, and a tool window often is not the active
    // one.
    EXPECT_TRUE(toolbar->testAttribute(Qt::WA_AlwaysShowToolTips));
    const Qt::WindowFlags flags = toolbar->windowFlags();
    // The type has to be compared under the mask: Qt::Tool is made of the bits of Popup and
    // Dialog, so testing for single bits would accept those types too.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    for (int i = 0; toolbar->ButtonAt(i) != nullptr; ++i)
        EXPECT_FALSE(toolbar->ButtonAt(i)->toolTip().isEmpty()) << i;
}

TEST_F(MainDialogRoute, ShowAndHideRequestsAlsoFromTheTray) {
    Start();
    EXPECT_TRUE(dialog->IsHiddenInTray());
    EXPECT_EQ(MenuText(cmd::ToggleMain), resources::LoadString(106));
    // WPARAM 0 shows the window and 1 hides it. The menu text names the opposite action each time:
    // string 106 while hidden, 105 while shown.
    PostMessage(Main(), WM_TW_SHOW_MAIN, 0, 0);
    Pump();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(platform::IsWindowVisible(Main())); // what other processes see
    EXPECT_EQ(MenuText(cmd::ToggleMain), resources::LoadString(105));
    PostMessage(Main(), WM_TW_SHOW_MAIN, 1, 0);
    Pump();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(platform::IsWindowVisible(Main()));

    PostMessage(Main(), WM_TW_TRAY, 55, platform::WM_LBUTTONDBLCLK); // not our icon
    Pump();
    EXPECT_FALSE(dialog->isVisible());
    // WPARAM carries the icon's id and LPARAM the mouse message, so the same double click counts
    // only with the dialog's own id.
    PostMessage(Main(), WM_TW_TRAY, CTarnwickDlg::kTrayLook, platform::WM_LBUTTONDBLCLK);
    Pump();
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MainDialogRoute, TheTrayIsDeafWhileAModalDialogIsOpen) {
    Start();
    dialog->SetModal(true);
    // Without the modal state this double click would show the window, as in the test before.
    PostMessage(Main(), WM_TW_TRAY, CTarnwickDlg::kTrayLook, platform::WM_LBUTTONDBLCLK);
    dialog->OnCommand(cmd::TrayMenu); // would block in the menu if it opened
    Pump();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->ToolBar()->isEnabled());
    dialog->SetModal(false);
    EXPECT_TRUE(dialog->ToolBar()->isEnabled());
}

TEST_F(MainDialogRoute, PauseShowsInTheMenuTheTrayAndThePages) {
    Start();
    EXPECT_EQ(TrayIconResource(), CTarnwickDlg::kNormalIcon);
    PostMessage(Main(), WM_COMMAND, cmd::PauseResume, 0);
    Pump();
    EXPECT_TRUE(dialog->IsPaused());
    EXPECT_EQ(MenuText(cmd::PauseResume), resources::LoadString(108));
    // The same single icon changes its picture and tip; a second icon would make the helper return
    // 0.
    EXPECT_EQ(TrayIconResource(), CTarnwickDlg::kPausedIcon);
    EXPECT_EQ(desktop.TrayIcons().front().tip, "Paused");
    EXPECT_EQ(desktop.TrayIcons().front().id, CTarnwickDlg::kTrayLook); // the id stays
    EXPECT_FALSE(Page(PageKind::Prefetch)->IsRunning());
    PostMessage(Main(), WM_COMMAND, cmd::PauseResume, 0);
    Pump();
    EXPECT_FALSE(dialog->IsPaused());
    EXPECT_EQ(MenuText(cmd::PauseResume), resources::LoadString(107));
    EXPECT_TRUE(Page(PageKind::Prefetch)->IsRunning());
}

TEST_F(MainDialogRoute, ConnectionLossPausesAndReconnectionResumesUnlessTheUserHadPaused) {
    Start();
    // Event 61 with 0 reports the loss and 62 with 1 the return of the line. Pumping inside the
    // helper completes each step before the next is checked.
    auto connection = [&](platform::WPARAM event, platform::LPARAM up) {
        PostMessage(Main(), WM_TW_CONNECTION, event, up);
        Pump();
    };
    connection(61, 0);
    EXPECT_TRUE(dialog->IsPaused());
    connection(62, 1);
    EXPECT_FALSE(dialog->IsPaused());
    connection(63, 0); // not a connection event
    EXPECT_FALSE(dialog->IsPaused());

    // The loss now finds the program already paused, so the return must not undo a pause that the
    // connection did not cause.
    dialog->SetPaused(true); // the user pauses
    connection(61, 0);
    connection(62, 1);
    EXPECT_TRUE(dialog->IsPaused());

    // The user's pause is lifted first; otherwise the last check could not tell whether the loss
    // was ignored.
    dialog->SetPaused(false);
    TheOptions().modemCheckingEnabled = 0;
    connection(61, 0);
    EXPECT_FALSE(dialog->IsPaused());
}

TEST_F(MainDialogRoute, ToolbarCommandTogglesTheWindowAndTheSetting) {
    Start();
    ASSERT_NE(dialog->ToolBar(), nullptr);
    EXPECT_TRUE(dialog->ToolBar()->isVisible());
    EXPECT_EQ(MenuText(cmd::ToggleToolbar), resources::LoadString(257));
    PostMessage(Main(), WM_COMMAND, cmd::ToggleToolbar, 0);
    Pump();
    EXPECT_FALSE(dialog->ToolBar()->isVisible());
    // The command changes the option along with the window, so the two stay in step; the menu text
    // goes from string 257 to 256.
    EXPECT_EQ(TheOptions().showToolBar, 0);
    EXPECT_EQ(MenuText(cmd::ToggleToolbar), resources::LoadString(256));
}

TEST_F(MainDialogRoute, CloseCommandEndsTheLoopAndTheTimer) {
    Start();
    PostMessage(Main(), WM_COMMAND, cmd::Close, 0);
    Pump();
    EXPECT_TRUE(dialog->IsClosing());
    // Closing also disables the timer pass, so the pages get no more ticks from it while the
    // program winds down.
    EXPECT_FALSE(dialog->TimerPass().IsEnabled());
}

TEST_F(MainDialogRoute, DownloadManagerRunsWithTheDialogAndFollowsTheLine) {
    // Set before Start, so the dialog sees connection checking switched on from its first moment.
    TheOptions().modemCheckingEnabled = 1;
    Start();
    CDownloadMgr* manager = dialog->DownloadManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsEnabled());
    PostMessage(Main(), WM_TW_CONNECTION, 61, 0);
    Pump();
    // The manager stays in place while the line is down and is only disabled, so the same pointer
    // can be checked again after the reconnection.
    EXPECT_FALSE(manager->IsEnabled());
    PostMessage(Main(), WM_TW_CONNECTION, 62, 1);
    Pump();
    EXPECT_TRUE(manager->IsEnabled());
}

} // namespace
} // namespace tw::test
