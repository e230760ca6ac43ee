/*
 * Checks the two forms in which window data leaves the process: the text record that
 * PublishedWindow formats and parses, and the byte frame that RemoteMessenger encodes and decodes.
 * Both are taken through a round trip and then given input that is slightly off, which must be
 * refused.
 */
#include "platform/window/published_window.h"

#include "platform/window/remote_messenger.h"

#include <gtest/gtest.h>

using platform::PublishedWindow;

TEST(PublishedWindow, FormatsAndParsesBack) {
    PublishedWindow window;
    window.pid = 4321;
    window.startTime = 987654321;
    window.visible = true;
    // The title is the last field of the record, so it can contain line breaks and run to the end
    // of the text.
    window.title = "title\nwith a second line and a trailing newline\n";
    PublishedWindow parsed;
    ASSERT_TRUE(parsed.Parse(window.Format()));
    EXPECT_EQ(parsed.Format(), window.Format());
    EXPECT_EQ(parsed.title, window.title);
}

TEST(PublishedWindow, RefusesIncompleteOrForeignRecords) {
    const std::string good = "tarnwick-window 1\npid 7\nstart 9\nparent 0\nvisible 1\ntitle x";
    PublishedWindow check;
    // The base record must parse first; otherwise the variants below could fail for a reason they
    // all share.
    ASSERT_TRUE(check.Parse(good));
    for (const char* bad : {
             "",
             "tarnwick-window 2\npid 7\nstart 9\nparent 0\nvisible 1\ntitle x",
             "tarnwick-window 1\npid 0\nstart 9\nparent 0\nvisible 1\ntitle x",
             "tarnwick-window 1\npid -7\nstart 9\nparent 0\nvisible 1\ntitle x",
             "tarnwick-window 1\npid 7x\nstart 9\nparent 0\nvisible 1\ntitle x",
             "tarnwick-window 1\npid 7\nstart 9\nparent 0\nvisible 2\ntitle x",
             "tarnwick-window 1\npid 7\nstart 9\nparent 99999999999\nvisible 1\ntitle x",
             "tarnwick-window 1\npid 7\nstart 9\nparent 0\nvisible 1\n",
             "tarnwick-window 1\npid 7\nstart 9\nvisible 1\ntitle x",
         }) {
        // A fresh object for each record keeps fields from an earlier attempt out of the result.
        PublishedWindow window;
        EXPECT_FALSE(window.Parse(bad)) << bad;
    }
}

TEST(PublishedWindow, MessageFramesCarryOnlyTheThreeIntegers) {
    // All bits set and -1 would show a value cut short or a sign lost on the way.
    platform::MSG msg{77, 3027, ~platform::WPARAM{0}, -1};
    std::string frame = platform::RemoteMessenger::Encode(msg);
    EXPECT_EQ(frame.size(), 24u);
    platform::MSG back;
    ASSERT_TRUE(platform::RemoteMessenger::Decode(frame, back));
    EXPECT_EQ(back.hwnd, 77u);
    EXPECT_EQ(back.message, 3027u);
    EXPECT_EQ(back.wParam, msg.wParam);
    EXPECT_EQ(back.lParam, -1);
    // The length must match exactly: 25 bytes are refused just like the 23 bytes below.
    EXPECT_FALSE(platform::RemoteMessenger::Decode(frame + "x", back));
    EXPECT_FALSE(platform::RemoteMessenger::Decode(frame.substr(0, 23), back));
}
