/*
 * Checks that window records kept as files in the home directory count only while the process that
 * wrote them lives. A record is matched by process id and start time together, and looking up
 * windows clears away what dead processes left.
 */
#include "platform/window/window_directory.h"

#include "platform/base/home.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// The child is reaped as well as ended, so its id does not linger as a zombie that would still
// seem to exist.
int DeadProcessId() {
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on file when the
    // caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(WindowDirectory, ForgetsRecordsAndDraftsLeftByDeadProcesses) {
    std::string dir = HomeSubdir("run/windows");
    int dead = DeadProcessId();
    PublishedWindow ghost;
    ghost.pid = dead;
    ghost.startTime = 12345;
    ghost.visible = true;
    ghost.title = "Ghost";
    WriteFile(dir + "/77.wnd", ghost.Format());
    WriteFile(dir + "/78.wnd.tmp-" + std::to_string(dead), "half written");
    WriteFile(dir + "/79.wnd", "not a record at all");

    EXPECT_FALSE(IsWindow(77));
    EXPECT_EQ(FindWindow("Ghost"), 0u);
    EXPECT_TRUE(EnumWindows().empty());
    EXPECT_FALSE(PostMessage(77, WM_USER, 0, 0));
    // Nothing asked for a clean-up: the lookups above removed the files themselves.
    EXPECT_FALSE(std::filesystem::exists(dir + "/77.wnd"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/78.wnd.tmp-" + std::to_string(dead)));
}

TEST(WindowDirectory, AReusedProcessIdDoesNotReviveWindows) {
    // Our own process id with another start time: a process that had our id before us.
    PublishedWindow old;
    old.pid = getpid();
    old.startTime = 1;
    old.title = "Before us";
    ASSERT_TRUE(WindowDirectory::Publish(90, old));
    EXPECT_FALSE(IsWindow(90));
    EXPECT_EQ(FindWindow("Before us"), 0u);
}
