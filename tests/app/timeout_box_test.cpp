/*
 * Checks CTimeoutBox, the logic of a message box that answers itself when its countdown runs out,
 * without showing a window. Setup gives the text, buttons, icon and seconds. After that OnTimer
 * takes the ticks and OnCommand the button ids, and both return whether the box has ended. Result
 * then holds the answer, and IsTimedOut tells a run-out countdown from a click.
 */
#include "app/timeout_box.h"

#include "platform/desktop/desktop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::IDCANCEL;
using platform::IDCLOSE;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;

TEST(TimeoutBox, AnUnansweredQuestionCountsDownThenSaysYes) {
    CTimeoutBox box;
    box.Setup("Quit?", platform::MB_YESNO, platform::MB_ICONQUESTION, 10);
    EXPECT_EQ(box.SecondsLeft(), 10);
    std::vector<int> shown;
    int ticks = 0;
    // Ten ticks take the count from 10 down to 0 with the box still open, so the 0 is shown as
    // well; the next tick finds 0 and ends it. That last call does not enter the loop body, hence
    // the 1 added to ticks below.
    while (!box.OnTimer()) {
        shown.push_back(box.SecondsLeft());
        // Ends the test if the box should never close.
        ASSERT_LT(++ticks, 20);
    }
    EXPECT_EQ(shown, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(ticks + 1, 11); // closed on the eleventh tick
    EXPECT_TRUE(box.IsEnded());
    EXPECT_TRUE(box.IsTimedOut());
    EXPECT_EQ(box.Result(), IDYES);
}

TEST(TimeoutBox, CaptionAndFlagsFollowTheIconAndButtons) {
    // The icon alone decides the caption, and without one the box falls back to "Information". The
    // flags join the button set with the icon value; in the MB_OKCANCEL row just the icon's 48 is
    // expected, as if the box had an OK button only.
    struct Case {
        int buttons;
        int icon;
        std::string caption;
        platform::UINT flags;
    } cases[] = {
        {platform::MB_YESNO, platform::MB_ICONERROR, "Error", platform::MB_YESNO | 16},
        {platform::MB_OK, platform::MB_ICONQUESTION, "Question", 32},
        {platform::MB_OKCANCEL, platform::MB_ICONWARNING, "Warning", 48},
        {platform::MB_OK, platform::MB_ICONINFORMATION, "Information", 64},
        {platform::MB_OK, 0, "Information", 64},
    };
    for (const Case& c : cases) {
        CTimeoutBox box;
        // No seconds are given, so the default of 10 checked below applies.
        box.Setup("text", c.buttons, c.icon);
        EXPECT_EQ(box.Caption(), c.caption);
        EXPECT_EQ(box.Flags(), c.flags);
        EXPECT_EQ(box.SecondsLeft(), 10);
        EXPECT_EQ(box.Text(), "text");
    }
}

TEST(TimeoutBox, CommandsByButtonSet) {
    // A yes/no box has no neutral way out: OK, Cancel and Close are ignored and leave the result
    // at 0. An OK box takes Cancel and Close as OK, but ignores Yes.
    struct Case {
        int buttons;
        std::vector<int> commands; // sent in order until the box ends
        int result;                // 0: still open
    } cases[] = {
        {platform::MB_YESNO, {IDOK, IDCANCEL, IDCLOSE, 1254}, 0},
        {platform::MB_YESNO, {IDCANCEL, IDNO}, IDNO},
        {platform::MB_YESNO, {IDYES}, IDYES},
        {platform::MB_OK, {IDOK}, IDOK},
        {platform::MB_OK, {IDCANCEL}, IDOK},
        {platform::MB_OK, {IDCLOSE}, IDOK},
        {platform::MB_OK, {1254, IDYES}, 0},
    };
    for (const Case& c : cases) {
        CTimeoutBox box;
        box.Setup("text", c.buttons, platform::MB_ICONQUESTION);
        bool ended = false;
        for (int id : c.commands)
            ended = box.OnCommand(id, false);
        // Holds the answer to the last command only, so a row may begin with ignored ones, as
        // Cancel before No.
        EXPECT_EQ(ended, c.result != 0);
        EXPECT_EQ(box.Result(), c.result);
        EXPECT_FALSE(box.IsTimedOut());
    }
}

TEST(TimeoutBox, EveryCommandReadsTheCheckBoxFirst) {
    CTimeoutBox box;
    box.Setup("Delete?", platform::MB_YESNO, platform::MB_ICONWARNING, 20);
    box.SetCheckBox();
    EXPECT_TRUE(box.HasCheckBox());
    EXPECT_EQ(box.CheckBoxLabel(), "&Do not prompt in the future");
    EXPECT_FALSE(box.OnCommand(IDCANCEL, true)); // ignored, but the state is taken
    EXPECT_TRUE(box.IsChecked());
    EXPECT_TRUE(box.OnCommand(IDNO, false));
    // The last command counts: the false sent with No replaces the true taken before.
    EXPECT_FALSE(box.IsChecked());

    CTimeoutBox labelled;
    // A label can be set without Setup, and it replaces the default one.
    labelled.SetCheckBox("&Always");
    EXPECT_EQ(labelled.CheckBoxLabel(), "&Always");
}

TEST(TimeoutBox, AnOkBoxTimesOutWithOkAndAZeroCountdownEndsOnTheFirstTick) {
    CTimeoutBox box;
    // Zero seconds is a real value and does not turn into the default of 10.
    box.Setup("Done", platform::MB_OK, platform::MB_ICONINFORMATION, 0);
    EXPECT_TRUE(box.OnTimer());
    EXPECT_EQ(box.Result(), IDOK);
    EXPECT_TRUE(box.IsTimedOut());
    // A late tick after the end reports ended again and leaves the answer as it was.
    EXPECT_TRUE(box.OnTimer()); // stays ended
    EXPECT_EQ(box.Result(), IDOK);
}

} // namespace
