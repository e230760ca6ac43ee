/*
 * Checks what callers get from the desktop interface when nobody is there to click.
 * Desktop::Current() answers with default buttons until a ScopedDesktop puts another desktop in
 * its place for a scope. RecordingDesktop notes what it is asked to show and takes its answers
 * from queues that the test fills beforehand. Countdown boxes are driven through OnCommand and
 * OnTimer until one of them returns true, and FakeCountdown plays that part here with plain fields
 * the tests can read.
 */
#include "platform/desktop/desktop.h"

#include "platform/desktop/countdown_box.h"
#include "platform/desktop/recording_desktop.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The flags carry the button set and the position of the default together: MB_YESNOCANCEL with
// MB_DEFBUTTON3 picks the third button, Cancel. Icon bits make no difference, and without a
// position flag the first button is taken.
TEST(DefaultButton, FollowsButtonSetAndDefaultFlag) {
    struct Case {
        UINT flags;
        int button;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONERROR, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {9, IDOK}, // a set this vocabulary does not know
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultButton(c.flags), c.button) << "flags " << c.flags;
}

// A countdown that ends after `ticks` ticks with Yes, or at once with the command given.
class FakeCountdown : public CountdownBox {
  public:
    explicit FakeCountdown(int ticks) : left(ticks) {}
    std::string Caption() const override { return "Question"; }
    std::string Text() const override { return "Go on?"; }
    UINT Flags() const override { return MB_YESNO | MB_ICONQUESTION; }
    int SecondsLeft() const override { return left; }
    bool HasCheckBox() const override { return true; }
    std::string CheckBoxLabel() const override { return "&Again"; }
    bool IsChecked() const override { return checked; }
    // Returns true once the box has ended. The count drops before it is compared, so the box ends
    // one tick after reaching zero: from 1, the first tick leaves 0 and goes on, the second leaves
    // -1 and ends with Yes.
    bool OnTimer() override {
        ++ticks;
        if (--left >= 0)
            return false;
        result = IDYES;
        return ended = timedOut = true;
    }
    // The check box state is taken over before the id is looked at, so even a refused command
    // changes it. An id other than Yes or No returns false and leaves the box open.
    bool OnCommand(int id, bool state) override {
        checked = state;
        if (id != IDYES && id != IDNO)
            return false;
        result = id;
        return ended = true;
    }
    bool IsEnded() const override { return ended; }
    int Result() const override { return result; }
    bool IsTimedOut() const override { return timedOut; }

    int left;
    // Counts the OnTimer calls, which tells a box that ran out its time from one answered at once.
    int ticks = 0;
    bool checked = false;
    bool ended = false;
    bool timedOut = false;
    // Stays 0, which is no button's id, until the box ends.
    int result = 0;
};

TEST(Desktop, WithNothingInstalledAnswersTheDefaultButton) {
    EXPECT_EQ(Desktop::Current().MessageBox("text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    FakeCountdown box(3);
    // The box's flags set no default position, so Yes, the first button, is the answer.
    EXPECT_EQ(Desktop::Current().TimedMessageBox(box), IDYES);
    EXPECT_EQ(box.ticks, 0); // nothing was shown, so nothing counted down
    std::string path = "/start";
    // A refused choice returns false and must leave the caller's path as it was.
    EXPECT_FALSE(Desktop::Current().BrowseForFolder("Pick", path));
    EXPECT_EQ(path, "/start");
}

TEST(Desktop, ScopedDesktopRestoresThePreviousOne) {
    RecordingDesktop outer;
    ScopedDesktop installOuter(outer);
    {
        RecordingDesktop inner;
        // Declared after its desktop and so destroyed before it: Current() goes back to outer
        // while inner still exists.
        ScopedDesktop installInner(inner);
        Desktop::Current().MessageBox("inner", "c", MB_OK);
        EXPECT_EQ(inner.Boxes().size(), 1u);
    }
    Desktop::Current().MessageBox("outer", "c", MB_OK);
    // A count of one shows that the box of the inner scope did not reach outer as well.
    ASSERT_EQ(outer.Boxes().size(), 1u);
    EXPECT_EQ(outer.Boxes()[0].text, "outer");
}

TEST(RecordingDesktop, RecordsBoxesAndAnswersFromTheQueueThenWithTheDefault) {
    RecordingDesktop desktop;
    desktop.QueueAnswer(IDNO);
    // The queued No differs from the default Yes, so this answer can come from the queue alone.
    // The next box finds the queue empty and gets the default.
    EXPECT_EQ(desktop.MessageBox("Delete?", "Tarnwick", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(desktop.MessageBox("Again?", "Tarnwick", MB_YESNO), IDYES);
    auto boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, RecordingDesktop::BoxKind::Message);
    EXPECT_EQ(boxes[0].text, "Delete?");
    EXPECT_EQ(boxes[0].caption, "Tarnwick");
    EXPECT_EQ(boxes[0].flags, MB_YESNO | MB_ICONQUESTION);
}

TEST(RecordingDesktop, DrivesCountdownBoxes) {
    RecordingDesktop desktop;
    // One queued item serves one box, in order, so the three boxes below must be shown in this
    // sequence.
    desktop.QueueTimeOut();
    desktop.QueueAnswer(IDNO, true);
    desktop.QueueAnswer(IDOK); // refused by a Yes/No box, which then runs out its time

    FakeCountdown timedOut(5);
    EXPECT_EQ(desktop.TimedMessageBox(timedOut), IDYES);
    // Five ticks bring the count from 5 to 0, and the sixth ends the box.
    EXPECT_EQ(timedOut.ticks, 6);
    EXPECT_TRUE(timedOut.timedOut);

    FakeCountdown answered(5);
    EXPECT_EQ(desktop.TimedMessageBox(answered), IDNO);
    // The second argument of QueueAnswer arrives as the check box state of the command.
    EXPECT_TRUE(answered.checked);
    EXPECT_EQ(answered.ticks, 0);

    FakeCountdown refused(2);
    // OnCommand returns false for OK, so the desktop has to go on with ticks: from 2, the third
    // one ends the box with Yes.
    EXPECT_EQ(desktop.TimedMessageBox(refused), IDYES);
    EXPECT_TRUE(refused.timedOut);

    auto boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].kind, RecordingDesktop::BoxKind::Timed);
    EXPECT_EQ(boxes[0].checkBoxLabel, "&Again");
}

TEST(RecordingDesktop, KeepsNotificationsForTheTestToDrive) {
    RecordingDesktop desktop;
    // The desktop takes ownership of the box but does not run it, so the test makes the timer
    // calls itself.
    desktop.Notification(std::make_unique<FakeCountdown>(1));
    auto shown = desktop.Notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0]->OnTimer());
    EXPECT_TRUE(shown[0]->OnTimer());
    EXPECT_EQ(desktop.Boxes().at(0).kind, RecordingDesktop::BoxKind::Notification);
}

TEST(RecordingDesktop, OpensClipboardFolderAndTray) {
    RecordingDesktop desktop;
    std::string error;
    EXPECT_TRUE(desktop.Open("http://example.com/", error));
    desktop.FailOpens("No application is associated");
    // A failed open is still recorded, as the list below shows.
    EXPECT_FALSE(desktop.Open("/tmp/x.zip", error));
    EXPECT_EQ(error, "No application is associated");
    EXPECT_EQ(desktop.Opened(), (std::vector<std::string>{"http://example.com/", "/tmp/x.zip"}));

    std::string text;
    EXPECT_FALSE(desktop.GetClipboardText(text));
    EXPECT_TRUE(desktop.SetClipboardText("http://a/"));
    EXPECT_TRUE(desktop.GetClipboardText(text));
    EXPECT_EQ(text, "http://a/");

    desktop.QueueFolder("/data");
    // An empty folder stands for a cancelled choice: the call returns false and the folder keeps
    // "/data".
    desktop.QueueFolder("");
    std::string folder = "/old";
    EXPECT_TRUE(desktop.BrowseForFolder("Data", folder));
    EXPECT_EQ(folder, "/data");
    EXPECT_FALSE(desktop.BrowseForFolder("Data", folder));
    EXPECT_EQ(folder, "/data");

    EXPECT_TRUE(desktop.AddTrayIcon({7, 101, 3029, 138, "Tarnwick"}));
    // The first two numbers, 7 and 101, identify an icon. Adding the same pair again is refused
    // whatever the tip says, while modifying it changes the icon in place and the count stays at
    // one.
    EXPECT_FALSE(desktop.AddTrayIcon({7, 101, 3029, 138, "twice"}));
    EXPECT_TRUE(desktop.ModifyTrayIcon({7, 101, 3029, 137, "Paused"}));
    ASSERT_EQ(desktop.TrayIcons().size(), 1u);
    EXPECT_EQ(desktop.TrayIcons()[0].tip, "Paused");
    EXPECT_EQ(desktop.TrayIcons()[0].iconResource, 137u);
    EXPECT_TRUE(desktop.DeleteTrayIcon(7, 101));
    EXPECT_FALSE(desktop.DeleteTrayIcon(7, 101));
    EXPECT_TRUE(desktop.TrayIcons().empty());
}

} // namespace
} // namespace platform
