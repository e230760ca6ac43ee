#include "platform/registry/registry.h"
#include "platform/registry/registry_db.h"
#include "platform/registry/registry_store.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. Handing environ to the child passes on what setenv
// changed during the test.
extern char** environ;

using namespace platform;

namespace {

// A value name that starts with '.' is refused under this key, which gives the tests a write that
// is well formed and still fails.
constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct Result {
    // Stays -1 when the child could not be started or waited for, or was ended by a signal, so it
    // matches none of the exit codes the tests expect.
    int exit = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs twreg in this test's home with the given arguments and standard input.
Result Twreg(std::vector<std::string> args, const std::string& input = "") {
    // Shared by all calls in the process and raised atomically, because
    // TwoWritersAtOnceLoseNothing calls this function from two threads. With the process id in the
    // name too, runs at the same time do not share their files.
    static int runs = 0;
    std::string base = tw::test::Home() + "/twreg-" + std::to_string(getpid()) + "-" +
                       std::to_string(reinterpret_cast<uintptr_t>(&args)) + "-" +
                       std::to_string(__atomic_fetch_add(&runs, 1, __ATOMIC_RELAXED));
    // The unnamed stream is closed at the end of this statement, so the whole input is on disk
    // before the child opens it.
    std::ofstream(base + ".in", std::ios::binary) << input;
    // These actions are carried out in the child, so the test's own standard streams stay as they
    // are, even while another thread is starting a child.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, (base + ".in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, (base + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (base + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program name must go in before the pointers are collected below: inserting later could
    // move the strings and leave argv pointing at freed memory.
    args.insert(args.begin(), TWREG_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    Result result;
    pid_t pid = 0;
    int status = 0;
    // waitpid runs only after a successful start, when pid is set, and the exit code is read only
    // if the child ended by itself.
    if (posix_spawn(&pid, TWREG_PATH, &files, nullptr, argv.data(), environ) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exit = WEXITSTATUS(status);
    posix_spawn_file_actions_destroy(&files);
    result.out = ReadFile(base + ".out");
    result.err = ReadFile(base + ".err");
    for (const char* suffix : {".in", ".out", ".err"})
        unlink((base + suffix).c_str());
    return result;
}

// Looks below HKEY_CURRENT_USER, so the path comes without a root. Any failure to open counts as
// "not there".
bool KeyExists(const std::string& path) {
    HKEY key = 0;
    if (RegOpenKey(HKEY_CURRENT_USER, path, RegAccess::Read, &key) != 0)
        return false;
    RegCloseKey(key);
    return true;
}

class TwregTool : public testing::Test {
  protected:
    // A new configuration directory for each test means that an autostart directory found in it
    // was made during that test.
    void SetUp() override {
        std::string config = tw::test::MakeTempDir("config");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
};

TEST_F(TwregTool, EveryTypeRoundTripsThroughSetAndGet) {
    // The set list holds what follows the key on the command line, so its first entry is also the
    // name that is read back. Output has one line per string: an empty sz prints a bare newline,
    // an empty list nothing at all.
    struct Case {
        std::vector<std::string> set; // NAME TYPE DATA...
        std::string printed;
    } cases[] = {
        {{"Text", "sz", "hello world"}, "hello world\n"},
        {{"@", "sz", "the default"}, "the default\n"},
        {{"Empty", "sz", ""}, "\n"},
        {{"Max", "dword", "4294967295"}, "4294967295\n"},
        {{"Zero", "dword", "0"}, "0\n"},
        {{"Bytes", "binary", "00FF10"}, "00ff10\n"},
        {{"NoBytes", "binary"}, "\n"},
        {{"List", "multi", "one", "two words"}, "one\ntwo words\n"},
        {{"NoList", "multi"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"set", "HKCU\\Software\\Tool"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        Result set = Twreg(args);
        EXPECT_EQ(set.exit, 0) << c.set[0] << ": " << set.err;
        // The key is read back with the long root name and other letter case, and must still be
        // the one that set wrote.
        Result get = Twreg({"get", "hkey_current_user\\software\\TOOL", c.set[0]});
        EXPECT_EQ(get.exit, 0) << get.err;
        EXPECT_EQ(get.out, c.printed) << c.set[0];
    }
    // What twreg wrote is what the program reads.
    HKEY key = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Tool", RegAccess::Read, &key), 0u);
    std::vector<std::string> list;
    EXPECT_EQ(RegGetMultiString(key, "List", list), 0u);
    EXPECT_EQ(list, (std::vector<std::string>{"one", "two words"}));
    DWORD number = 0;
    EXPECT_EQ(RegGetDword(key, "Max", number), 0u);
    EXPECT_EQ(number, 4294967295u);
    RegCloseKey(key);
}

TEST_F(TwregTool, ExportImportRoundTrip) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Round\\100% [odd]\\Deep", &key), 0u);
    RegSetString(key, "quote\"back\\slash", "line\nbreak \"quoted\" \xc3\xa9t\xc3\xa9");
    // "with zero" has 9 characters, so a length of 10 stores the closing zero byte as well. The
    // round trip must keep it, which the size of 10 checked further down proves.
    RegSetValue(key, "zeroed", REG_SZ, "with zero", 10);
    RegSetDword(key, "", 7);
    RegSetBinary(key, "bin", {0, 1, 2, 0xFF});
    RegSetMultiString(key, "multi", {"a", "b c"});
    RegSetValue(key, "raw", 0, "\x01\x02", 2);
    RegCloseKey(key);
    // This key has no values, so its header alone must be enough for import to create it again.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Round\\Empty", &key), 0u);
    RegCloseKey(key);

    Result exported = Twreg({"export", "HKCU\\Software\\Round"});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    // With the whole tree gone, whatever is found after the import must have come from the
    // exported text.
    ASSERT_EQ(Twreg({"delete", "HKCU\\Software\\Round", "-r"}).exit, 0);
    ASSERT_FALSE(KeyExists("Software\\Round"));

    Result imported = Twreg({"import", "-"}, exported.out);
    ASSERT_EQ(imported.exit, 0) << imported.err;
    EXPECT_EQ(Twreg({"export", "HKCU\\Software\\Round"}).out, exported.out);
    EXPECT_TRUE(KeyExists("Software\\Round\\Empty"));
    ASSERT_EQ(
        RegOpenKey(HKEY_CURRENT_USER, "Software\\Round\\100% [odd]\\Deep", RegAccess::Read, &key),
        0u);
    std::string text;
    EXPECT_EQ(RegGetString(key, "quote\"back\\slash", text), 0u);
    EXPECT_EQ(text, "line\nbreak \"quoted\" \xc3\xa9t\xc3\xa9");
    char buffer[32];
    DWORD size = sizeof buffer;
    // Starts non-zero, so that the type 0 expected for "raw" has to be written by the call.
    DWORD type = 99;
    EXPECT_EQ(RegQueryValue(key, "zeroed", &type, buffer, &size), 0u);
    EXPECT_EQ(size, 10u);
    // The size is both input and output: the query before left 10 in it, so the full capacity has
    // to be set again.
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValue(key, "raw", &type, buffer, &size), 0u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(std::string(buffer, size), "\x01\x02");
    RegCloseKey(key);

    // The same text read from a file that starts with a UTF-8 byte-order mark.
    std::string file = tw::test::Home() + "/round.txt";
    std::ofstream(file) << "\xEF\xBB\xBF" << exported.out;
    ASSERT_EQ(Twreg({"delete", "HKCU\\Software\\Round", "-r"}).exit, 0);
    EXPECT_EQ(Twreg({"import", file}).exit, 0);
    EXPECT_EQ(Twreg({"export", "HKCU\\Software\\Round"}).out, exported.out);
}

TEST_F(TwregTool, BadInputIsRefusedAndWritesNothing) {
    // The third line is the bad one, since 1x is not a number, and the message must name it. The
    // two lines before it are valid and must still leave no key behind.
    std::string badImport = tw::test::Home() + "/bad.txt";
    std::ofstream(badImport) << "[HKCU\\Software\\Bad]\n\"ok\" = sz \"fine\"\n\"no\" = dword 1x\n";
    // Well-formed, but the registry refuses the last value: the first key must not stay.
    std::string refusedImport = tw::test::Home() + "/refused.txt";
    std::ofstream(refusedImport) << "[HKCU\\Software\\Bad]\n\"ok\" = sz \"fine\"\n[" << kRunKey
                                 << "]\n\".hidden\" = sz \"/bin/x\"\n";
    std::string tooDeep = "HKCU\\Software\\Bad";
    // Software and Bad are two levels and 511 more make 513, one past the limit of 512. The root
    // does not count as a level.
    for (int i = 0; i < 511; ++i)
        tooDeep += "\\k";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"set", "HKCU\\Software\\Bad", "v", "string", "x"}, "unknown type 'string'"},
        {{"set", "HKCU\\Software\\Bad", "v", "binary", "abc"}, "odd number of digits"},
        {{"set", "HKCU\\Software\\Bad", "v", "binary", "zz"}, "not a hex digit"},
        {{"set", "HKCU\\Software\\Bad", "v", "dword", "4294967296"}, "is not a DWORD"},
        {{"set", "HKCU\\Software\\Bad", "v", "dword", "-1"}, "is not a DWORD"},
        {{"set", "HKCU\\Software\\Bad", "v", "dword", "0x10"}, "is not a DWORD"},
        {{"set", "HKCU\\Software\\Bad", "v", "dword"}, "exactly one DATA"},
        {{"set", "HKCU\\Software\\Bad", "v", "sz", "a", "b"}, "exactly one DATA"},
        {{"set", "HKCU\\Software\\Bad", "v", "multi", "a", ""}, "must not be empty"},
        {{"set", "HKXX\\Software\\Bad", "v", "sz", "x"}, "does not start with"},
        {{"set", "HKCU\\Software\\\\Bad", "v", "sz", "x"}, "malformed"},
        {{"set", "HKCU\\", "v", "sz", "x"}, "empty name"},
        {{"set", "HKCU\\Software\\Bad", "v"}, "set needs"},
        {{"frobnicate"}, "unknown command"},
        {{}, "no command"},
        {{"import", badImport}, "line 3"},
        {{"import", tw::test::Home() + "/missing.txt"}, "cannot read"},
        {{"import", tw::test::Home()}, "cannot read"},
        {{"import", refusedImport}, "nothing was imported"},
        {{"set", kRunKey, ".hidden", "sz", "/bin/x"}, "may not be empty, start with '.'"},
        {{"set", tooDeep, "v", "sz", "x"}, "513 levels deep; the registry holds keys at most 512"},
        {{"import", "-"}, "513 levels deep"},
    };
    for (const Case& c : cases) {
        // The too-deep header is given to each run as standard input, but it is meant for the
        // "import -" case, which expects "513 levels deep".
        Result result = Twreg(c.args, "[" + tooDeep + "]\n");
        // One case runs twreg without arguments, and reading the first element of an empty vector
        // would be undefined.
        std::string shown = c.args.empty() ? "" : c.args[0];
        EXPECT_EQ(result.exit, 1) << shown << " " << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // A refusal speaks on standard error only, so output piped elsewhere holds no stray
        // message.
        EXPECT_TRUE(result.out.empty());
        EXPECT_FALSE(KeyExists("Software\\Bad")) << c.message;
    }
    // The refused writes to the Run key must leave no trace outside the registry either, such as
    // an autostart directory.
    EXPECT_FALSE(std::filesystem::exists(std::string(getenv("XDG_CONFIG_HOME")) + "/autostart"));
}

TEST_F(TwregTool, MissingKeysAndValuesExitWithTwo) {
    // The key exists, so the first get and the first delete below can fail only for want of the
    // value.
    ASSERT_EQ(Twreg({"set", "HKCU\\Software\\Here", "v", "sz", "x"}).exit, 0);
    EXPECT_EQ(Twreg({"get", "HKCU\\Software\\Here", "absent"}).exit, 2);
    EXPECT_EQ(Twreg({"get", "HKCU\\Software\\Absent", "v"}).exit, 2);
    EXPECT_EQ(Twreg({"list", "HKCU\\Software\\Absent"}).exit, 2);
    EXPECT_EQ(Twreg({"export", "HKCU\\Software\\Absent"}).exit, 2);
    EXPECT_EQ(Twreg({"delete", "HKCU\\Software\\Here", "absent"}).exit, 2);
    EXPECT_EQ(Twreg({"delete", "HKCU\\Software\\Absent"}).exit, 2);
}

TEST_F(TwregTool, ListAndDelete) {
    ASSERT_EQ(Twreg({"set", "HKCU\\Software\\L\\Sub", "n", "dword", "5"}).exit, 0);
    ASSERT_EQ(Twreg({"set", "HKCU\\Software\\L", "@", "sz", "top"}).exit, 0);
    Result flat = Twreg({"list", "HKCU\\Software\\L"});
    // Subkeys are listed as lines with a leading ';', which the import format reads as comments,
    // and they come before the values.
    EXPECT_EQ(flat.out, "[HKEY_CURRENT_USER\\Software\\L]\n; Sub\\\n@ = sz \"top\"\n");
    Result deep = Twreg({"list", "HKCU\\Software\\L", "-r"});
    // The recursive listing begins with exactly the flat one, then adds a blank line and the block
    // of the subkey.
    EXPECT_EQ(deep.out, flat.out + "\n[HKEY_CURRENT_USER\\Software\\L\\Sub]\n\"n\" = dword 5\n");

    // Without -r a key that has subkeys is refused. The message must point to that option, and the
    // subkey must survive.
    Result refused = Twreg({"delete", "HKCU\\Software\\L"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("-r"), std::string::npos);
    EXPECT_TRUE(KeyExists("Software\\L\\Sub"));
    // With a value name, delete removes just that value; "@" names the default value. The key
    // stays for the next two commands.
    EXPECT_EQ(Twreg({"delete", "HKCU\\Software\\L", "@"}).exit, 0);
    EXPECT_EQ(Twreg({"get", "HKCU\\Software\\L", "@"}).exit, 2);
    EXPECT_EQ(Twreg({"delete", "HKCU\\Software\\L", "-r"}).exit, 0);
    EXPECT_FALSE(KeyExists("Software\\L"));
}

// The performance roots are there by their names, read from the lines' counters, and
// refuse every write.
TEST_F(TwregTool, PerformanceRootsAreReadOnlyViewsOfTheLine) {
    const std::string net = tw::test::MakeTempDir("sysnet");
    std::filesystem::create_directories(net + "/ppp0/statistics");
    std::ofstream(net + "/ppp0/type") << "512\n";
    std::ofstream(net + "/ppp0/flags") << "0x1091\n";
    std::ofstream(net + "/ppp0/ifindex") << "7\n";
    std::ofstream(net + "/ppp0/statistics/rx_bytes") << "1234\n";
    std::ofstream(net + "/ppp0/statistics/tx_bytes") << "56\n";
    setenv("TW_SYS_CLASS_NET", net.c_str(), 1);
    Result stats = Twreg({"list", "HKDD\\PerfStats\\StatData"});
    EXPECT_EQ(stats.exit, 0) << stats.err;
    EXPECT_NE(stats.out.find("[HKEY_DYN_DATA\\PerfStats\\StatData]"), std::string::npos)
        << stats.out;
    EXPECT_NE(stats.out.find("ppp0"), std::string::npos) << stats.out;
    Result block = Twreg({"get", "HKEY_PERFORMANCE_DATA", "Global"});
    EXPECT_EQ(block.exit, 0) << block.err;
    EXPECT_EQ(block.out.rfind("50004500520046", 0), 0u) << block.out; // "PERF" in UTF-16
    for (auto args : std::vector<std::vector<std::string>>{
             {"set", "HKPD", "x", "dword", "1"}, {"delete", "HKDD\\PerfStats", "-r"}}) {
        Result refused = Twreg(args);
        EXPECT_EQ(refused.exit, 1) << args[0];
        EXPECT_NE(refused.err.find("Access is denied"), std::string::npos) << refused.err;
    }
    unsetenv("TW_SYS_CLASS_NET");
}

TEST_F(TwregTool, DamagedRegistryIsReportedWithItsPath) {
    std::string home = tw::test::MakeTempDir("damaged");
    std::ofstream(home + "/registry.db") << std::string(4096, 'x');
    chmod((home + "/registry.db").c_str(), 0600);
    std::string own = tw::test::Home();
    setenv("TARNWICK_HOME", home.c_str(), 1);
    Result result = Twreg({"set", "HKCU\\Software\\X", "v", "sz", "x"});
    setenv("TARNWICK_HOME", own.c_str(), 1);
    EXPECT_EQ(result.exit, 1);
    EXPECT_NE(result.err.find(home + "/registry.db"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(home + "/registry.db"), std::string(4096, 'x'));
}

// A chain of keys far deeper than the registry allows, as an older version could leave it,
// made directly in the store.
void MakeChain(const std::string& top, size_t levels) {
    using namespace platform::registry;
    DWORD error = 0;
    CRegistryDb* db = CRegistryDb::ForThread(error);
    // ASSERT macros need a function that returns void, and a failure here returns from this
    // helper, not from the test that called it.
    ASSERT_NE(db, nullptr) << error;
    CRegistryTransaction tx(*db, CRegistryDb::TxKind::Write);
    ASSERT_EQ(tx.Error(), 0u);
    std::vector<std::string> names{"Software", top};
    // Fills the path up to the wanted depth: with 512 levels it is Software, the given name and
    // 510 keys called "k".
    names.resize(levels, "k");
    int64_t id = 0;
    ASSERT_EQ(CRegistryStore(*db).WalkCreating(kCurrentUserId, names, id, nullptr), 0u);
    ASSERT_EQ(tx.Commit(), 0u);
}

TEST_F(TwregTool, DeepTreesAreWalkedWithoutRecursionUpToTheLimit) {
    MakeChain("Deep", 30000);
    for (const char* command : {"list", "export"}) {
        std::vector<std::string> args{command, "HKCU\\Software\\Deep"};
        // list goes below the named key only with -r, while export does so without being asked.
        if (std::string(command) == "list")
            args.push_back("-r");
        Result result = Twreg(args);
        EXPECT_EQ(result.exit, 1) << command;
        EXPECT_NE(result.err.find("holds keys more than 512 levels deep"), std::string::npos)
            << result.err.substr(0, 500);
    }
    // Deleting has to work beyond the limit as well, or a tree that is too deep could never be
    // removed.
    EXPECT_EQ(Twreg({"delete", "HKCU\\Software\\Deep", "-r"}).exit, 0);
    EXPECT_FALSE(KeyExists("Software\\Deep"));

    // Exactly as deep as allowed: every level is written, and reads back.
    MakeChain("Limit", 512);
    Result exported = Twreg({"export", "HKCU\\Software\\Limit"});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    // Each exported key begins with one '[' and no name in this chain contains one, so counting
    // them counts keys. Of the 512 levels, Software lies above the exported key, which leaves 511.
    size_t blocks = static_cast<size_t>(std::count(exported.out.begin(), exported.out.end(), '['));
    EXPECT_EQ(blocks, 511u);
    ASSERT_EQ(Twreg({"delete", "HKCU\\Software\\Limit", "-r"}).exit, 0);
    Result imported = Twreg({"import", "-"}, exported.out);
    EXPECT_EQ(imported.exit, 0) << imported.err;
    EXPECT_EQ(Twreg({"export", "HKCU\\Software\\Limit"}).out, exported.out);
}

TEST_F(TwregTool, TwoWritersAtOnceLoseNothing) {
    // Each thread adds to its own counter, which is read only after the join, so the counters need
    // no lock.
    auto writer = [](char prefix, int* failures) {
        for (int i = 0; i < 200; ++i) {
            std::string name = prefix + std::to_string(i);
            *failures +=
                Twreg({"set", "HKCU\\Software\\Busy", name, "dword", std::to_string(i)}).exit != 0;
        }
    };
    int failuresA = 0;
    int failuresB = 0;
    std::thread a(writer, 'a', &failuresA);
    std::thread b(writer, 'b', &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
    HKEY key = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Busy", RegAccess::Read, &key), 0u);
    std::vector<std::string> names;
    EXPECT_EQ(RegListValues(key, names), 0u);
    // Two writers with 200 names each, kept apart by their prefix, make 400. A smaller number
    // would mean that one writer undid the other's work.
    EXPECT_EQ(names.size(), 400u);
    RegCloseKey(key);
}

} // namespace
