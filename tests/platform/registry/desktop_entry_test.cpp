/*
 * Checks how a command is read from and written to desktop entry text. Parse is given hand-written
 * text with comments, CRLF line ends, other groups and repeated keys, and Format's output is fed
 * back through Parse to show that quoting and escaping lose nothing.
 */
#include "platform/registry/desktop_entry.h"

#include <gtest/gtest.h>

using platform::registry::CDesktopEntry;

namespace {

TEST(DesktopEntry, ReadsCommandOfHandWrittenEntries) {
    struct Case {
        const char* text;
        const char* command;
        bool ours;
    } cases[] = {
        {"[Desktop Entry]\nExec=/bin/app\nX-Tarnwick=true\n", "/bin/app", true},
        {"# comment\n[Desktop Entry]\r\nExec = \"/My Apps/app\"\r\nX-Tarnwick=true\r\n",
         "/My Apps/app", true},
        {"[Desktop Entry]\nExec=\"/a b\" --flag %u\n", "\"/a b\" --flag %u", false},
        {"[Desktop Entry]\nExec=\"/unterminated\n", "\"/unterminated", false},
        {"[Desktop Entry]\nExec=/first\nExec=/second\n", "/first", false},
        {"[Other Group]\nExec=/not/this\n[Desktop Entry]\nExec=/this\n", "/this", false},
        {"[Desktop Entry]\nExec[de]=/localized\nExec=/plain\n", "/plain", false},
        {"[Desktop Entry]\nExec=/100%%\nX-Tarnwick=false\n", "/100%", false},
    };
    // A value that is one complete quoted word loses its quotes, and %% becomes %, so /100%% reads
    // as /100%. Text after the closing quote, or a missing closing quote, leaves the value as
    // written. IsOurs needs the marker to be true, not just present.
    for (const Case& c : cases) {
        CDesktopEntry entry = CDesktopEntry::Parse(c.text);
        EXPECT_EQ(entry.Command(), c.command) << c.text;
        EXPECT_EQ(entry.IsOurs(), c.ours) << c.text;
    }
}

TEST(DesktopEntry, FormattedEntryReadsBackTheSameCommand) {
    for (const std::string command : {"/bin/app", "/with space/app", "tab\there", "q\"u`o$t\\e",
                                      "%f 100%", "line\nbreak\r", "  ", "#(x)|&;<>~*?'"}) {
        CDesktopEntry entry = CDesktopEntry::Parse(CDesktopEntry::Format("Name", command));
        EXPECT_TRUE(entry.IsOurs());
        EXPECT_EQ(entry.Get("Name"), "Name");
        EXPECT_EQ(entry.Command(), command);
    }
}

} // namespace
