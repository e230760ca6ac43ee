// A large hosts file of every shape of line: after the program's adds, refreshes and a
// prune, only the program's own lines differ, byte for byte.
#include "optimize/hosts_file.h"

#include "optimize/host_resolver.h"
#include "platform/base/clock.h"
#include "tests/optimize/hosts_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace tw::test;

constexpr std::time_t kMarch7 = 983966400;
constexpr std::time_t kDay = 86400;

/// One foreign line of each shape, cycled: what people and other tools write.
std::string ForeignLine(int i) {
    const std::string n = std::to_string(i);
    switch (i % 14) {
    case 0:
        return "127.0.0.1\tlocalhost" + n + "\n";
    case 1:
        return "# comment " + n + "\n";
    case 2:
        return "10.1.0." + std::to_string(i % 250) + "   host" + n + ".lan   alias" + n + "  \n";
    case 3:
        return "\r\n";
    case 4:
        return "10.2.0.1 crlf" + n + ".example\r\n";
    case 5:
        return "   \t  \n";
    case 6:
        // The NUL is a separate one-character string because a literal would stop at it; the bytes
        // after it must survive too.
        return "10.3.0.1 nul" + n + std::string(1, '\0') + "byte\n";
    case 7:
        return "10.4.0.1 bad\xff\xfeutf" + n + " \xc3\x28\n";
    case 8:
        return "::1 ip6-localhost" + n + " # IPv6\n";
    case 9:
        // For i = 1507 the remainder by 14 is 9 and by 300 is 7, which gives hand7.example, the
        // name the test later tries to add.
        return "10.5.0.1 hand" + std::to_string(i % 300) + ".example # same name as ours\n";
    case 10:
        return "10.6.0.1 other" + n + " #OtherTool:01/01/2000\n";
    case 11:
        return "\t10.7.0.1\tindented" + n + "\t\n";
    case 12:
        // Looks like the program's marker but lacks the colon, so it belongs to others and must
        // stay.
        return "#Tarnwick no colon " + n + "\n";
    default:
        return "not an address line at all " + n + "\n";
    }
}

// Dividing by 250 keeps both address parts in range: entry 299 becomes 10.9.1.49. The two spaces
// differ from the fixed columns on purpose of the format check: a saved line is padded anew.
std::string ProgramLine(int i, int month) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d/01/2001", month);
    return "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250) + "  site" +
           std::to_string(i) + ".example #Tarnwick:" + date + "\n";
}

// Builds about 2000 foreign lines with 300 program lines among them, then runs adds, refreshes and
// a prune through one CHostsFile and compares what is left without the marked lines.
TEST(HostsForeignLines, OnlyTheProgramsLinesChange) {
    setenv("TZ", "UTC", 1);
    tzset();
    platform::ScopedManualClock clock(1000, kMarch7);
    const std::string path = MakeTempDir("big") + "/hosts";
    std::string original;
    int program = 0;
    for (int i = 0; i < 2000; ++i) {
        original += ForeignLine(i);
        // True for 286 values of i below 2000, so 286 program lines are spread through the file
        // and the loop further down appends the other 14.
        if (i % 7 == 3 && program < 300) {
            // Old entries first (January), then recent ones (March).
            original += ProgramLine(program, program < 100 ? 1 : 3);
            ++program;
        }
        // One comment of a mebibyte, to catch a fixed line buffer or a length limit.
        if (i == 1000)
            original += "10.8.0.1 long.example # " + std::string(1 << 20, 'x') + "\n";
    }
    while (program < 300)
        original += ProgramLine(program, 3), ++program;
    // Ends without a newline, so the first line added after it has to be separated from it.
    original += "10.0.0.99 last-line-without-newline";
    WriteBytes(path, original);

    CTableHostResolver resolver;
    std::vector<std::string> bookmarks;
    // Bookmarks the even sites only, so the prune has 150 odd ones to remove.
    for (int i = 0; i < 300; i += 2)
        bookmarks.push_back("http://site" + std::to_string(i) + ".example/page");
    for (int i = 0; i < 20; ++i) {
        const std::string name = "added" + std::to_string(i) + ".example";
        resolver.Set(name, "10.10.0." + std::to_string(i));
        bookmarks.push_back("http://" + name + "/");
    }
    for (int i = 0; i < 300; ++i)
        resolver.Set("site" + std::to_string(i) + ".example", "10.11.0." + std::to_string(i % 250));
    // The resolver would give an address, so the lack of a marked line for this name comes from
    // the hand-made mapping and not from a failed lookup.
    resolver.Set("hand7.example", "10.12.0.7"); // mapped by hand in the file

    CHostsFile file(path, resolver);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(file.AddName("added" + std::to_string(i) + ".example")) << file.GetError();
    EXPECT_TRUE(file.AddName("hand7.example"));
    // The clock now stands at 9 March, so refreshed lines carry 03/09 while the names just added
    // keep 03/07.
    clock->SetNow(kMarch7 + 2 * kDay);
    // A refreshed entry gets today's date and goes to the end, so each call takes another one; the
    // 100 January entries are enough for all 30.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(file.RefreshOne(7), CHostsFile::RefreshResult::Refreshed) << file.GetError();
    ASSERT_TRUE(file.Prune(bookmarks)) << file.GetError();

    const std::string after = ReadBytes(path);
    EXPECT_NE(after, original);
    // The last foreign line gains only the line break that now separates it from ours.
    EXPECT_TRUE(ForeignPart(after) == ForeignPart(original) + "\n");
    EXPECT_EQ(after.find("hand7.example #Tarnwick"), std::string::npos);
    EXPECT_NE(after.find("10.10.0.19       added19.example #Tarnwick:03/07/2001\n"),
              std::string::npos);
    // The dot after the number keeps this from matching site11 or site100.
    EXPECT_EQ(after.find("site1.example"), std::string::npos); // pruned: not bookmarked
    EXPECT_NE(after.find("10.11.0.0        site0.example #Tarnwick:03/09/2001\n"),
              std::string::npos); // refreshed first: the oldest
}

// With no bookmarks the marked line goes, together with its CRLF. Nothing is written after the
// last foreign line, so it gains no newline, unlike in the test above.
TEST(HostsForeignLines, MissingFinalNewlineSurvivesAPrune) {
    const std::string path = MakeTempDir("tail") + "/hosts";
    WriteBytes(path, "10.0.0.1  a.example #Tarnwick:03/07/2001\r\n127.0.0.1 localhost \t");
    CTableHostResolver resolver;
    CHostsFile file(path, resolver);
    ASSERT_TRUE(file.Prune({}));
    EXPECT_EQ(ReadBytes(path), "127.0.0.1 localhost \t");
}

} // namespace
