// The Qt desktop: the self-closing box, the tray icon and the splitter bar.
#include "tests/ui/ui_test_support.h"

#include "app/timeout_box.h"
#include "platform/desktop/qt_countdown_dialog.h"
#include "platform/desktop/qt_desktop.h"
#include "pagekit/messages.h"
#include "pagekit/splitter.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSystemTrayIcon>

namespace tw::test {
namespace {

/// Records the messages posted to it.
class Receiver : public platform::Window {
  public:
    // Destroys the window while this class still exists; once the base destructor runs, a message
    // could no longer reach the WindowProc below.
    ~Receiver() override { Destroy(); }
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        // Anything below WM_USER is swallowed, so tests can compare `got` exactly without system
        // messages in between.
        if (message >= platform::WM_USER)
            got.push_back({Handle(), message, wParam, lParam});
        return 0;
    }
    std::vector<platform::MSG> got;
};

TEST(QtCountdownDialog, AnUnansweredQuestionCountsDownAndEndsWithYes) {
    EnsureApplication();
    CTimeoutBox box;
    // The last argument, 10, is the number of seconds the countdown starts from.
    box.Setup("Delete the task?", 4, 32, 10);
    box.SetCheckBox();
    platform::QtCountdownDialog dialog(box);
    dialog.show();
    EXPECT_EQ(dialog.SecondsText(), "Closes by itself in 10 s");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape); // a question must be answered
    dialog.close();                            // and so the close box does nothing either
    EXPECT_TRUE(dialog.isVisible());
    // Ticks are called by hand, so no real time passes. Tick 1 shows 9 s and tick 10 shows 0 s,
    // yet the box is still open at 0; it takes one more tick to end it.
    for (int tick = 1; tick <= 10; ++tick) {
        dialog.Tick();
        EXPECT_EQ(dialog.SecondsText().toStdString(),
                  "Closes by itself in " + std::to_string(10 - tick) + " s");
        EXPECT_FALSE(box.IsEnded());
    }
    dialog.Tick(); // the eleventh tick
    EXPECT_TRUE(box.IsEnded());
    EXPECT_TRUE(box.IsTimedOut());
    EXPECT_EQ(box.Result(), platform::IDYES);
    // The answer has to be in both places: in the box and in the dialog's own result.
    EXPECT_EQ(dialog.result(), platform::IDYES);
}

TEST(QtCountdownDialog, AButtonEndsItWithTheCheckBoxState) {
    EnsureApplication();
    CTimeoutBox box;
    box.Setup("Stop the download?", 4, 32, 10);
    box.SetCheckBox();
    platform::QtCountdownDialog dialog(box);
    // The check box is set before Command, because Command ends the dialog and the box then
    // reports the state it had.
    dialog.findChild<QCheckBox*>()->setChecked(true);
    dialog.Command(platform::IDNO);
    EXPECT_EQ(box.Result(), platform::IDNO);
    EXPECT_TRUE(box.IsChecked());
    EXPECT_FALSE(box.IsTimedOut());
}

TEST(QtDesktop, TrayClicksArePostedToTheOwnerAndTipsAreCut) {
    EnsureApplication();
    Receiver owner;
    ASSERT_TRUE(owner.Create("tray owner"));
    platform::QtDesktop desktop;
    platform::TrayIcon icon{owner.Handle(), 101, WM_TW_TRAY, 138, std::string(80, 't')};
    ASSERT_TRUE(desktop.AddTrayIcon(icon));
    EXPECT_FALSE(desktop.AddTrayIcon(icon)); // one entry per owner and id
    QSystemTrayIcon* tray = desktop.TrayIconOf(owner.Handle(), 101);
    ASSERT_NE(tray, nullptr);
    // The tip of 80 characters is cut to 63.
    EXPECT_EQ(tray->toolTip().size(), 63);
    // The signals are emitted directly, so the test needs no real clicks on a tray.
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    emit tray->activated(QSystemTrayIcon::Context);
    emit tray->activated(QSystemTrayIcon::MiddleClick); // nothing the program uses
    // The clicks are posted, not sent, so the owner sees nothing until the queue is pumped. Three
    // clicks give two messages, since the middle button is dropped.
    platform::PumpMessages();
    ASSERT_EQ(owner.got.size(), 2u);
    EXPECT_EQ(owner.got[0].message, WM_TW_TRAY);
    EXPECT_EQ(owner.got[0].wParam, 101u);
    EXPECT_EQ(owner.got[0].lParam, platform::WM_LBUTTONDBLCLK);
    EXPECT_EQ(owner.got[1].lParam, platform::WM_RBUTTONDOWN);
    icon.tip = "Paused";
    EXPECT_TRUE(desktop.ModifyTrayIcon(icon));
    // The pointer fetched before the change shows the new tip, so modifying keeps the same
    // QSystemTrayIcon instead of making another.
    EXPECT_EQ(tray->toolTip(), "Paused");
    EXPECT_TRUE(desktop.DeleteTrayIcon(owner.Handle(), 101));
    EXPECT_EQ(desktop.TrayIconOf(owner.Handle(), 101), nullptr);
}

TEST(Splitter, DraggingPostsStartMovesAndEndAlongItsAxis) {
    EnsureApplication();
    Receiver page;
    ASSERT_TRUE(page.Create("page"));
    QWidget parent;
    parent.resize(300, 300);
    // Declared after its parent so that it is destroyed first and leaves the parent's child list;
    // otherwise the parent would delete an object on the stack.
    CSplitter bar(&parent);
    ASSERT_TRUE(bar.Create(page.Handle(), WM_TW_SPLITTER_H, QRect(0, 100, 300, 4)));
    EXPECT_FALSE(bar.IsVertical());
    auto mouse = [&](QEvent::Type type, QPoint at) {
        // The buttons argument is the state after the event, so a release carries NoButton while a
        // press or move still has the left button down.
        QMouseEvent event(type, at, bar.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&bar, &event);
    };
    mouse(QEvent::MouseButtonPress, {50, 2});
    mouse(QEvent::MouseMove, {80, 2});  // along the bar: no move for a horizontal bar
    mouse(QEvent::MouseMove, {80, 30}); // across it
    mouse(QEvent::MouseButtonRelease, {80, 30});
    platform::PumpMessages();
    std::vector<platform::WPARAM> what;
    for (const platform::MSG& msg : page.got)
        what.push_back(msg.wParam);
    // wParam 0 is the start, 2 a move and 1 the end. The step from (50, 2) to (80, 2) leaves y
    // unchanged and posts nothing, so four mouse events give three messages.
    EXPECT_EQ(what, (std::vector<platform::WPARAM>{0, 2, 1}));
    // The position is relative to the bar, which sits at y = 100 in its parent: 30, not 130.
    EXPECT_EQ(bar.LastPosition(), QPoint(80, 30));
    // Creation fails with 0 as the window to notify.
    EXPECT_FALSE(CSplitter(&parent).Create(0, WM_TW_SPLITTER_H, QRect(0, 0, 4, 100)));
}

} // namespace
} // namespace tw::test
