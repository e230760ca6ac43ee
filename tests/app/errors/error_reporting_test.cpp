/*
 * Checks the message functions against a scripted desktop: a test queues the answers a box is to
 * give, calls a Show function, then looks at what the desktop recorded about the box. The fixture
 * installs that desktop for the length of one test, so queued answers and recorded boxes do not
 * carry over to the next. Two tests do without the fixture: one installs a desktop that throws, to
 * pin down the answer given on failure, and the other looks at a system error text alone.
 */
#include "app/errors/error_reporting.h"

#include "platform/base/error.h"
#include "platform/desktop/countdown_box.h"
#include "platform/desktop/recording_desktop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Kind = platform::RecordingDesktop::BoxKind;

class ErrorReporting : public testing::Test {
  protected:
    // Declared before the guard below, which is built from it: members are destroyed in reverse
    // order, so the desktop outlives its installation.
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop install{desktop};
};

TEST_F(ErrorReporting, ShowMessageIsTitledWithTheProductName) {
    // One answer for two boxes: the second gets the desktop's own reply, which is IDOK for an
    // MB_OK box.
    desktop.QueueAnswer(platform::IDNO);
    EXPECT_EQ(ShowMessage("Delete it?", platform::MB_YESNO | platform::MB_ICONQUESTION),
              platform::IDNO);
    EXPECT_EQ(ShowMessageId(321, platform::MB_OK, platform::MB_ICONERROR), platform::IDOK);
    auto boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Tarnwick");
    EXPECT_EQ(boxes[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
    EXPECT_EQ(boxes[1].text, "Not enough memory");
    EXPECT_EQ(boxes[1].flags, platform::MB_ICONERROR);
}

TEST_F(ErrorReporting, TimedMessagesCountTwentySeconds) {
    desktop.QueueTimeOut();
    EXPECT_EQ(ShowTimedMessage("Retry?", platform::MB_YESNO, platform::MB_ICONQUESTION),
              platform::IDYES);
    desktop.QueueAnswer(platform::IDNO);
    EXPECT_EQ(ShowTimedMessageId(321, platform::MB_YESNO, platform::MB_ICONERROR), platform::IDNO);
    auto boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, Kind::Timed);
    EXPECT_EQ(boxes[0].caption, "Question");
    EXPECT_EQ(boxes[1].text, "Not enough memory");
}

TEST_F(ErrorReporting, TimedMessageWithOptionReturnsTheCheckBox) {
    desktop.QueueAnswer(platform::IDYES, true);
    bool option = false;
    EXPECT_EQ(ShowTimedMessageWithOption("Stop all tasks?", platform::MB_YESNO,
                                         platform::MB_ICONWARNING, "&Always", option),
              platform::IDYES);
    EXPECT_TRUE(option);
    EXPECT_EQ(desktop.Boxes().at(0).checkBoxLabel, "&Always");

    desktop.QueueTimeOut();
    // option is still true from the call above, so the false expected below shows that a time-out
    // writes it too.
    EXPECT_EQ(
        ShowTimedMessageWithOptionId(321, platform::MB_OK, platform::MB_ICONERROR, "", option),
        platform::IDOK);
    EXPECT_FALSE(option);
}

TEST_F(ErrorReporting, NotificationsAreNotWaitedFor) {
    ShowNotification("Download finished", platform::MB_ICONINFORMATION);
    auto shown = desktop.Notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->Text(), "Download finished");
    EXPECT_EQ(shown[0]->SecondsLeft(), 20);
    EXPECT_FALSE(shown[0]->IsEnded());
    EXPECT_EQ(desktop.Boxes().at(0).kind, Kind::Notification);
}

// A desktop whose boxes fail.
class BrokenDesktop : public platform::Desktop {
  public:
    int MessageBox(const std::string&, const std::string&, platform::UINT) override {
        throw std::runtime_error("no display");
    }
    // Shares no base with the runtime_error above except std::exception, so a handler for one of
    // the two would miss the other.
    int TimedMessageBox(platform::CountdownBox&) override { throw std::bad_alloc(); }
};

TEST(ErrorReportingFailure, AFailingBoxAnswersCancel) {
    BrokenDesktop broken;
    platform::ScopedDesktop install(broken);
    // A Yes/No box has no Cancel button, so a caller can tell this answer from a real No.
    EXPECT_EQ(ShowMessage("x", platform::MB_YESNO), platform::IDCANCEL);
    EXPECT_EQ(ShowTimedMessage("x", platform::MB_YESNO, 0), platform::IDCANCEL);
}

TEST(ErrorReportingText, SystemErrorTextEndsWithTheSystemLineBreak) {
    EXPECT_EQ(SystemErrorText(platform::ERROR_ACCESS_DENIED), "Access is denied.\r\n");
}

} // namespace
