/*
 * Checks that values written under kRunKey are kept as desktop entry files, and that the registry
 * calls and the files agree in both directions. The tests work through registry handles and then
 * look at the files directly with ReadEntry, WriteEntry and EntryPath, so edits made behind the
 * registry's back are covered too. Entries that lack the registry's own marking must stay
 * invisible to reads and untouched by writes and deletes.
 */
#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;

namespace {

using RegistryRunKey = RegistryTest;

TEST_F(RegistryRunKey, ValueIsAnAutostartEntry) {
    HKEY run = Open(kRunKey);
    ASSERT_EQ(RegSetString(run, "Tarnwick", "/opt/tarnwick/bin/tarnwick"), 0u);
    std::string text = ReadEntry("Tarnwick");
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos) << text;
    // The newline on either side makes the pattern match a whole line, so a longer value with the
    // same beginning would not pass.
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=Tarnwick\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=/opt/tarnwick/bin/tarnwick\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nX-Tarnwick=true\n"), std::string::npos) << text;

    // Read the way the settings do: a read handle and a 260-byte buffer, ignoring case.
    HKEY readOnly = Open(kRunKey, HKEY_CURRENT_USER, RegAccess::Read);
    char buffer[260];
    DWORD size = sizeof buffer;
    DWORD type = 0;
    // size goes in as the buffer's capacity. The 260 bytes leave room for the terminating zero
    // that EXPECT_STREQ below depends on.
    ASSERT_EQ(RegQueryValue(readOnly, "TARNWICK", &type, buffer, &size), 0u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(buffer, "/opt/tarnwick/bin/tarnwick");
    std::vector<std::string> names;
    ASSERT_EQ(RegListValues(readOnly, names), 0u);
    // Lookup ignores case, but listing must give the name in the spelling it was written with.
    EXPECT_EQ(names, std::vector<std::string>{"Tarnwick"});

    ASSERT_EQ(RegDeleteValue(run, "tarnwick"), 0u);
    EXPECT_FALSE(std::filesystem::exists(EntryPath("Tarnwick")));
    EXPECT_EQ(RegDeleteValue(run, "Tarnwick"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryRunKey, CommandsWithAwkwardCharactersRoundTrip) {
    HKEY run = Open(kRunKey);
    // These characters have a meaning of their own in an Exec line (space, percent, quote, dollar,
    // backquote, backslash), so each must be escaped on writing and restored on reading.
    const std::string commands[] = {
        "/home/u/My Apps/tarnwick",
        "/opt/100%/tar\"n$wick`x`\\y",
        "/opt/a\nExec=/bin/evil\nb", // a line break must not start a second key
        " leading space",
        "",
    };
    // One value name serves for all commands, so each pass after the first also overwrites an
    // existing entry.
    for (const std::string& command : commands) {
        ASSERT_EQ(RegSetString(run, "Awkward", command), 0u) << command;
        std::string back;
        EXPECT_EQ(RegGetString(run, "Awkward", back), 0u);
        EXPECT_EQ(back, command);
        std::string text = ReadEntry("Awkward");
        size_t first = text.find("\nExec=");
        // Searching from one past the first match would find the second Exec line if the embedded
        // line break had been written as it is.
        EXPECT_EQ(text.find("\nExec=", first + 1), std::string::npos) << text;
    }
    // A string stored with its terminating zero runs the same command.
    ASSERT_EQ(RegSetValue(run, "Awkward", REG_SZ, "/bin/true", 10), 0u);
    // The 10 bytes stored are the 9 characters of /bin/true and the zero. The closing newline in
    // the pattern shows that the zero did not reach the file.
    EXPECT_NE(ReadEntry("Awkward").find("\nExec=/bin/true\n"), std::string::npos);
}

TEST_F(RegistryRunKey, EntryRemovedByHandIsAbsent) {
    HKEY run = Open(kRunKey);
    ASSERT_EQ(RegSetString(run, "Tarnwick", "/bin/tarnwick"), 0u);
    // The run handle stays open across the removal, so the reads below must go by the directory
    // and not by a remembered value.
    std::filesystem::remove(EntryPath("Tarnwick"));
    std::string value;
    EXPECT_EQ(RegGetString(run, "Tarnwick", value), ERROR_FILE_NOT_FOUND);
    std::string name;
    EXPECT_EQ(RegEnumValue(run, 0, name), ERROR_NO_MORE_ITEMS);

    // An entry the user disabled counts as removed too.
    ASSERT_EQ(RegSetString(run, "Tarnwick", "/bin/tarnwick"), 0u);
    // The text is the entry just written plus one line, so Hidden=true alone makes the value
    // disappear.
    WriteEntry("Tarnwick", ReadEntry("Tarnwick") + "Hidden=true\n");
    EXPECT_EQ(RegGetString(run, "Tarnwick", value), ERROR_FILE_NOT_FOUND);
    // Setting it again enables it again.
    ASSERT_EQ(RegSetString(run, "Tarnwick", "/bin/tarnwick"), 0u);
    EXPECT_EQ(RegGetString(run, "Tarnwick", value), 0u);
    EXPECT_EQ(ReadEntry("Tarnwick").find("Hidden"), std::string::npos);
}

TEST_F(RegistryRunKey, OtherProgramsEntriesAreLeftAlone) {
    // This entry has no X- line like the one ValueIsAnAutostartEntry expects in entries written
    // through the registry.
    const std::string foreign =
        "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n";
    WriteEntry("Other", foreign);
    HKEY run = Open(kRunKey);
    std::vector<std::string> names{"stale"};
    ASSERT_EQ(RegListValues(run, names), 0u);
    EXPECT_TRUE(names.empty());
    std::string value;
    EXPECT_EQ(RegGetString(run, "Other", value), ERROR_FILE_NOT_FOUND);
    // The name differs from the existing file only in case, and still counts as taken. Writing is
    // denied, while reading and deleting report that no such value exists.
    EXPECT_EQ(RegSetString(run, "other", "/bin/mine"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(run, "Other"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadEntry("Other"), foreign);
}

TEST_F(RegistryRunKey, NamesThatAreNoSafeFileNameAreRefused) {
    HKEY run = Open(kRunKey);
    // A name starting with "." would be a hidden file that listing never shows.
    for (const std::string name : {"../escape", "a/b", "..", "", ".hidden", ".", "a..b"}) {
        EXPECT_EQ(RegSetString(run, name, "/bin/x"), ERROR_INVALID_NAME) << name;
        // Deleting needs no error of its own for such a name: it can never have been stored, so it
        // is simply not found.
        EXPECT_EQ(RegDeleteValue(run, name), ERROR_FILE_NOT_FOUND) << name;
    }
    EXPECT_EQ(RegSetValue(run, std::string("a\0b", 3), REG_SZ, "x", 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetDword(run, "Number", 1), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(std::filesystem::exists(configDir_ + "/escape.desktop"));
    // This check must come before the valid write below, which creates an entry.
    EXPECT_FALSE(std::filesystem::exists(configDir_ + "/autostart")) << "an entry was written";
    EXPECT_EQ(RegSetString(run, "Tarnwick", "/bin/x"), 0u);
    HKEY readOnly = Open(kRunKey, HKEY_CURRENT_USER, RegAccess::Read);
    // The right to write belongs to the handle: the same value was just set through run.
    EXPECT_EQ(RegSetString(readOnly, "Tarnwick", "/bin/y"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(readOnly, "Tarnwick"), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryRunKey, DeletingTheKeyRemovesOurEntriesOnly) {
    WriteEntry("Other", "[Desktop Entry]\nExec=/usr/bin/other\n");
    HKEY run = Open(kRunKey);
    ASSERT_EQ(RegSetString(run, "Tarnwick", "/bin/tarnwick"), 0u);
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, kRunKey), 0u);
    EXPECT_FALSE(std::filesystem::exists(EntryPath("Tarnwick")));
    EXPECT_TRUE(std::filesystem::exists(EntryPath("Other")));
    // Recreated, it shows the entries of ours found in the directory again.
    HKEY again = Create(kRunKey);
    ASSERT_EQ(RegSetString(again, "Tarnwick", "/bin/tarnwick"), 0u);
    std::string value;
    EXPECT_EQ(RegGetString(again, "Tarnwick", value), 0u);
}

} // namespace
