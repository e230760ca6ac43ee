// The TCP/IP optimizer on the test's own registry, whose Services key follows a fake
// interface directory, with the boot-time files under a temporary root.
#include "optimize/tcpip_optimizator_95.h"
#include "optimize/tcpip_optimizator_nt.h"

#include "app/lib_registry.h"
#include "app/options.h"
#include "platform/registry/registry.h"
#include "tests/optimize/hosts_test_support.h"
#include "tests/support/netns_lab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace tw::test;
namespace fs = std::filesystem;

/// Every key and value below HKLM\System, and every file below the root, as text.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> items;
    // A std::function is used because the lambda has to call itself by name, which it does through
    // the reference capture.
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
        platform::HKEY key = 0;
        // A key that cannot be opened adds nothing, so a key that appears or vanishes between two
        // snapshots shows up as a difference.
        if (platform::RegOpenKey(platform::HKEY_LOCAL_MACHINE, path, platform::RegAccess::Read,
                                 &key) != 0)
            return;
        std::vector<std::string> values, keys;
        platform::RegListValues(key, values);
        platform::RegListKeys(key, keys);
        items[path] = "key";
        for (const std::string& name : values) {
            std::vector<uint8_t> data(4096);
            // The size goes in as the room in the buffer and comes out as the length of the data,
            // which bounds the string built below.
            platform::DWORD type = 0, size = static_cast<platform::DWORD>(data.size());
            platform::RegQueryValue(key, name, &type, data.data(), &size);
            // The type is part of the text, so the same bytes stored under another type also count
            // as a change.
            items[path + ":" + name] =
                std::to_string(type) + "=" + std::string(data.begin(), data.begin() + size);
        }
        // The names of the subkeys are already copied, so the key can be closed before the walk
        // goes deeper and no chain of open handles builds up.
        platform::RegCloseKey(key);
        for (const std::string& name : keys)
            walk(path + "\\" + name);
    };
    walk("System");
    // Directories are entered too, so even an empty one left behind makes two snapshots differ.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        items["file " + entry.path().string()] =
            entry.is_regular_file() ? ReadBytes(entry.path().string()) : "dir";
    return items;
}

class TcpipOptimizatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        netDir = MakeTempDir("net");
        root = MakeTempDir("root");
        fs::create_directories(root + "/etc/sysctl.d");
        WriteBytes(root + "/etc/sysctl.d/10-other.conf", "kernel.foo = 1\n");
        platform::SetNetInterfaceSource(netDir);
    }
    void TearDown() override { platform::SetNetInterfaceSource(""); }

    void AddInterface(const std::string& name, int type) {
        fs::create_directories(netDir + "/" + name);
        WriteBytes(netDir + "/" + name + "/type", std::to_string(type) + "\n");
    }
    // A missing key or value fails the test but does not end it; the caller then gets 0. Use
    // HasValue where absence is a legitimate answer.
    uint32_t Dword(const std::string& path, const char* name) {
        CLibRegistry key;
        uint32_t value = 0;
        EXPECT_TRUE(key.OpenRead(platform::HKEY_LOCAL_MACHINE, path) && key.ReadNumber(name, value))
            << path << ":" << name;
        return value;
    }
    bool HasValue(const std::string& path, const char* name) {
        CLibRegistry key;
        uint32_t value = 0;
        return key.OpenRead(platform::HKEY_LOCAL_MACHINE, path) && key.ReadNumber(name, value);
    }

    static constexpr const char* kTcpip = "System\\CurrentControlSet\\Services\\Tcpip\\Parameters";
    std::string netDir;
    std::string root;
};

TEST_F(TcpipOptimizatorTest, ApplyThenRestoreLeavesEverythingAsBefore) {
    AddInterface("ppp0", 512);
    AddInterface("ppp1", 512);
    CTcpipOptimizatorNt optimizer(root);
    ASSERT_TRUE(optimizer.Refresh()) << optimizer.GetLastError();
    const auto before = Snapshot(root);
    ASSERT_EQ(optimizer.GetAdapters().size(), 2u);
    EXPECT_EQ(optimizer.GetAdapters()[0]->name, "Dial-Up Adapter");
    EXPECT_EQ(optimizer.GetAdapters()[0]->mtu, -1);
    EXPECT_FALSE(optimizer.IsLanPresent());
    EXPECT_TRUE(optimizer.IsNotOptimized());

    ASSERT_TRUE(optimizer.Optimize(576, 4)) << optimizer.GetLastError();
    EXPECT_EQ(Dword(DialupTcpipKey(0), "MTU"), 576u);
    EXPECT_EQ(Dword(DialupTcpipKey(1), "MTU"), 576u);
    EXPECT_EQ(Dword(kTcpip, "TcpWindowSize"), 2144u);
    EXPECT_EQ(Dword(kTcpip, "EnablePMTUDiscovery"), 0u);
    EXPECT_EQ(Dword(kTcpip, "EnablePMTUBHDetect"), 0u);
    EXPECT_EQ(Dword(kTcpip, "DefaultTTL"), 128u);
    const std::string sysctl = ReadBytes(optimizer.LinuxSettings().SysctlPath());
    EXPECT_NE(sysctl.find("net.ipv4.ip_default_ttl = 128\n"), std::string::npos);
    // The four segments' window, unless the kernel takes no buffer that small.
    const std::string buffer = std::to_string(std::max(2144, CLinuxNetSettings::KernelReceiveFloor()));
    EXPECT_NE(sysctl.find("net.ipv4.tcp_rmem = " + buffer + " " + buffer + " " + buffer + "\n"),
              std::string::npos);
    EXPECT_NE(sysctl.find("net.ipv4.ip_no_pmtu_disc = 1\n"), std::string::npos);
    const std::string hook = optimizer.LinuxSettings().PppHookPath();
    EXPECT_NE(ReadBytes(hook).find("mtu=576"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(hook.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_TRUE(optimizer.Refresh());
    EXPECT_FALSE(optimizer.IsNotOptimized());
    EXPECT_EQ(optimizer.GetSetting(CTcpipOptimizator::ReceiveWindow), 2144);
    EXPECT_EQ(optimizer.GetAdapters()[0]->mtu, 576);

    ASSERT_TRUE(optimizer.RestoreDefaults()) << optimizer.GetLastError();
    // Directories the apply made stay; every value and file it wrote is gone.
    auto after = Snapshot(root);
    after.erase("file " + root + "/etc/ppp");
    after.erase("file " + root + "/etc/ppp/ip-up.d");
    EXPECT_EQ(after, before);
    ASSERT_TRUE(optimizer.Refresh());
    EXPECT_TRUE(optimizer.IsNotOptimized());
}

// A LAN interface is on nearly every machine (Wi-Fi counts): the monitored line, not the
// interfaces found, decides whether the settings every interface shares are written.
TEST_F(TcpipOptimizatorTest, TheMonitoredLineDecidesTheSettingsALanShares) {
    AddInterface("wlan0", 1);
    AddInterface("ppp0", 512);
    for (const int32_t line : {COptions::kMonitorPpp, COptions::kMonitorDefaultRoute}) {
        const bool dialup = line == COptions::kMonitorPpp;
        TheOptions().monitoredConnection = line;
        CTcpipOptimizatorNt optimizer(root);
        ASSERT_TRUE(optimizer.Refresh());
        EXPECT_TRUE(optimizer.IsLanPresent());
        EXPECT_EQ(optimizer.SparesLan(), !dialup);
        ASSERT_TRUE(optimizer.Optimize(576, 4)) << optimizer.GetLastError();
        EXPECT_EQ(Dword(DialupTcpipKey(0), "MTU"), 576u);
        EXPECT_EQ(Dword(kTcpip, "DefaultTTL"), 128u);
        for (const char* name : {"TcpWindowSize", "EnablePMTUDiscovery", "EnablePMTUBHDetect"})
            EXPECT_EQ(HasValue(kTcpip, name), dialup) << name << " line " << line;
        const std::string sysctl = ReadBytes(optimizer.LinuxSettings().SysctlPath());
        EXPECT_NE(sysctl.find("ip_default_ttl"), std::string::npos);
        EXPECT_EQ(sysctl.find("pmtu") != std::string::npos, dialup) << sysctl;
        EXPECT_EQ(sysctl.find("rmem") != std::string::npos, dialup) << sysctl;
        EXPECT_EQ(fs::exists(optimizer.LinuxSettings().PppHookPath()), dialup);
        ASSERT_TRUE(optimizer.RestoreDefaults()) << optimizer.GetLastError();
    }
}

TEST_F(TcpipOptimizatorTest, AnyoneElsesValueShowsAsOptimized) {
    AddInterface("ppp0", 512);
    CTcpipOptimizatorNt optimizer(root);
    ASSERT_TRUE(optimizer.Refresh());
    ASSERT_TRUE(optimizer.IsNotOptimized());
    CLibRegistry key;
    ASSERT_TRUE(key.Open(platform::HKEY_LOCAL_MACHINE, kTcpip, false, false));
    // The value differs from the 128 that the program writes. Its mere presence ends the "not
    // optimized" state, whoever set it.
    ASSERT_TRUE(key.WriteNumber("DefaultTTL", uint32_t{64}));
    ASSERT_TRUE(optimizer.Refresh());
    EXPECT_FALSE(optimizer.IsNotOptimized());
    EXPECT_EQ(optimizer.GetSetting(CTcpipOptimizator::DefaultTtl), 64);
}

TEST_F(TcpipOptimizatorTest, FileOfSomeoneElseInTheWayStopsEverything) {
    AddInterface("ppp0", 512);
    CTcpipOptimizatorNt optimizer(root);
    ASSERT_TRUE(optimizer.Refresh());
    // The file is written before the snapshot, so it belongs to the state that must survive. Its
    // text lacks the program's mark.
    WriteBytes(optimizer.LinuxSettings().SysctlPath(), "net.ipv4.ip_default_ttl = 32\n");
    const auto before = Snapshot(root);
    EXPECT_FALSE(optimizer.Optimize(576, 4));
    EXPECT_NE(optimizer.GetLastError().find("someone else"), std::string::npos);
    // The registry is unchanged too, so a refused file leaves no half-applied settings behind.
    EXPECT_EQ(Snapshot(root), before);
    // Restoring succeeds although the foreign file stays: a file that is not the program's own is
    // passed over and is no error.
    ASSERT_TRUE(optimizer.RestoreDefaults());
    EXPECT_EQ(ReadBytes(optimizer.LinuxSettings().SysctlPath()), "net.ipv4.ip_default_ttl = 32\n");
}

TEST_F(TcpipOptimizatorTest, WithoutRootRightsTheFilesGoThroughPkexec) {
    AddInterface("ppp0", 512);
    CTcpipOptimizatorNt optimizer(root);
    ASSERT_TRUE(optimizer.Refresh());
    std::vector<std::vector<std::string>> calls;
    std::string input;
    bool allow = false;
    optimizer.LinuxSettings().SetPrivileged(true);
    optimizer.LinuxSettings().SetRunner(
        [&](const std::vector<std::string>& argv, const std::string& in, std::string& error) {
            calls.push_back(argv);
            input = in;
            error = "The administrator's authorization was refused or not given";
            return allow;
        });
    const auto before = Snapshot(root);
    EXPECT_FALSE(optimizer.Optimize(576, 4)); // the user cancelled the authentication
    EXPECT_EQ(Snapshot(root), before);
    allow = true;
    ASSERT_TRUE(optimizer.Optimize(576, 4));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1][0], "/usr/bin/pkexec");
    EXPECT_EQ(calls[1].back(), "apply");
    EXPECT_NE(input.find("net.ipv4.ip_default_ttl = 128"), std::string::npos);
    EXPECT_NE(input.find("mtu=576"), std::string::npos);
    ASSERT_TRUE(optimizer.RestoreDefaults());
    EXPECT_EQ(calls.back().back(), "remove");
}

TEST_F(TcpipOptimizatorTest, Family95WithoutDialupAdapterWritesNothing) {
    CLibRegistry key;
    ASSERT_TRUE(key.Open(platform::HKEY_LOCAL_MACHINE, "Enum\\Root\\Net\\0000", true, false));
    // An adapter with this description is not taken for a dial-up adapter, so the detection ends
    // with none.
    ASSERT_TRUE(key.WriteText("DeviceDesc", "Some Ethernet Card"));
    CTcpipOptimizator95 optimizer;
    EXPECT_FALSE(optimizer.DetectAdapters());
    const auto before = Snapshot(root);
    EXPECT_FALSE(optimizer.Optimize(576, 4));
    EXPECT_EQ(optimizer.GetLastError(), "Could not find any Dial-Up adapters");
    // The snapshot covers the System branch, where this family stores its settings. Failing for
    // want of an adapter must not write the global values first.
    EXPECT_EQ(Snapshot(root), before);
}

// The adapter is found along a chain of keys: the description under Enum\Root\Net marks it as
// dial-up, its Bindings name an MSTCP entry, and that entry's Driver names the class key that
// receives the MTU.
TEST_F(TcpipOptimizatorTest, Family95WritesTextValuesAndSkipsGlobalsWithLan) {
    CLibRegistry key;
    ASSERT_TRUE(key.Open(platform::HKEY_LOCAL_MACHINE, "Enum\\Root\\Net\\0001", true, false));
    // The lower-case spelling must be recognized too.
    ASSERT_TRUE(key.WriteText("DeviceDesc", "dial-up adapter"));
    ASSERT_TRUE(
        key.Open(platform::HKEY_LOCAL_MACHINE, "Enum\\Root\\Net\\0001\\Bindings", true, false));
    // The link to the next key is in the name of the value; its data is empty.
    ASSERT_TRUE(key.WriteText("MSTCP\\0000", ""));
    ASSERT_TRUE(key.Open(platform::HKEY_LOCAL_MACHINE, "Enum\\Network\\MSTCP\\0000", true, false));
    ASSERT_TRUE(key.WriteText("Driver", "NetTrans\\0000"));
    ASSERT_TRUE(key.Open(platform::HKEY_LOCAL_MACHINE,
                         "System\\CurrentControlSet\\Services\\Class\\Net\\0000", true, false));
    // This class entry is what makes the optimizer report a LAN, and with it the global values
    // other than the TTL are skipped.
    ASSERT_TRUE(key.WriteText("DriverDesc", "Fast Ethernet"));
    CTcpipOptimizator95 optimizer;
    // A false from Refresh is accepted as long as the one adapter was found.
    ASSERT_TRUE(optimizer.Refresh() || optimizer.GetAdapters().size() == 1);
    ASSERT_EQ(optimizer.GetAdapters().size(), 1u);
    EXPECT_EQ(optimizer.GetAdapters()[0]->key, "NetTrans\\0000");
    EXPECT_TRUE(optimizer.IsLanPresent());
    ASSERT_TRUE(optimizer.Optimize(576, 4)) << optimizer.GetLastError();
    std::string text;
    ASSERT_TRUE(key.OpenRead(platform::HKEY_LOCAL_MACHINE,
                             "System\\CurrentControlSet\\Services\\Class\\NetTrans\\0000"));
    // This family stores its numbers as text, so they are read as text and compared with "576" and
    // "128".
    ASSERT_TRUE(key.ReadText("MaxMTU", text));
    EXPECT_EQ(text, "576");
    ASSERT_TRUE(key.OpenRead(platform::HKEY_LOCAL_MACHINE,
                             "System\\CurrentControlSet\\Services\\VxD\\MSTCP"));
    ASSERT_TRUE(key.ReadText("DefaultTTL", text));
    EXPECT_EQ(text, "128");
    // The window is absent because of the LAN card, while the TTL above was still written.
    EXPECT_FALSE(key.ReadText("DefaultRcvWindow", text));
}

} // namespace

namespace {

// The root helper's script, pointed at a temporary root instead of /etc, run by sh as
// pkexec would run it: it writes the same files as the direct path and removes only ours.
TEST_F(TcpipOptimizatorTest, PrivilegedScriptWritesAndRemovesTheSameFiles) {
    std::string script = CLinuxNetSettings::PrivilegedScript();
    for (size_t at = script.find("/etc/"); at != std::string::npos;
         at = script.find("/etc/", at + root.size() + 5))
        script.replace(at, 5, root + "/etc/");
    CLinuxNetSettings::Values values;
    CLinuxNetSettings direct(root);
    std::string error;
    const std::string input =
        CLinuxNetSettings::SysctlText(values) + "----" + CLinuxNetSettings::PppHookText(values);
    ASSERT_TRUE(RunProgramAndWait({"/bin/sh", "-c", script, "tarnwick-net", "apply"}, input, error))
        << error;
    EXPECT_EQ(ReadBytes(direct.SysctlPath()), CLinuxNetSettings::SysctlText(values));
    EXPECT_EQ(ReadBytes(direct.PppHookPath()), CLinuxNetSettings::PppHookText(values));
    struct stat info {};
    ASSERT_EQ(stat(direct.PppHookPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_TRUE(RunProgramAndWait({"/bin/sh", "-c", script, "tarnwick-net", "remove"}, "", error));
    EXPECT_FALSE(fs::exists(direct.SysctlPath()));
    EXPECT_FALSE(fs::exists(direct.PppHookPath()));
    EXPECT_EQ(ReadBytes(root + "/etc/sysctl.d/10-other.conf"), "kernel.foo = 1\n");
    // Files of someone else, also one that mentions the marker, are neither replaced nor
    // removed; the direct path judges them alike.
    const std::string foreignHook = "#!/bin/sh\n" + std::string(CLinuxNetSettings::kMarker) +
                                    "\nrm -rf /important\n";
    const std::pair<std::string, std::string> foreign[] = {
        {direct.SysctlPath(), "someone else's\n"},
        {direct.PppHookPath(), foreignHook},
        {direct.SysctlPath(), CLinuxNetSettings::SysctlText(values) + "kernel.extra = 1\n"},
    };
    for (const auto& [path, text] : foreign) {
        SCOPED_TRACE(text);
        WriteBytes(path, text);
        EXPECT_FALSE(
            RunProgramAndWait({"/bin/sh", "-c", script, "tarnwick-net", "apply"}, input, error));
        ASSERT_TRUE(
            RunProgramAndWait({"/bin/sh", "-c", script, "tarnwick-net", "remove"}, "", error));
        EXPECT_EQ(ReadBytes(path), text);
        EXPECT_FALSE(direct.Apply(values));
        EXPECT_TRUE(direct.Remove());
        EXPECT_EQ(ReadBytes(path), text);
        fs::remove(path);
    }

    // A link planted at a name beside the files (the temporary name of old) is never written
    // through; our own files, whatever their numbers, are replaced and removed.
    const std::string victim = root + "/victim";
    WriteBytes(victim, "kept\n");
    ASSERT_EQ(symlink(victim.c_str(), (direct.SysctlPath() + ".tarnwick-new").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (direct.PppHookPath() + ".tarnwick-new").c_str()), 0);
    CLinuxNetSettings::Values other;
    other.ttl = 64;
    other.lanPresent = true;
    ASSERT_TRUE(direct.Apply(other));
    ASSERT_TRUE(RunProgramAndWait({"/bin/sh", "-c", script, "tarnwick-net", "apply"}, input, error))
        << error;
    EXPECT_EQ(ReadBytes(victim), "kept\n");
    EXPECT_EQ(ReadBytes(direct.SysctlPath()), CLinuxNetSettings::SysctlText(values));
    ASSERT_TRUE(direct.Apply(other));
    ASSERT_TRUE(RunProgramAndWait({"/bin/sh", "-c", script, "tarnwick-net", "remove"}, "", error));
    EXPECT_FALSE(fs::exists(direct.SysctlPath()));
    EXPECT_FALSE(fs::exists(direct.PppHookPath()));
    EXPECT_EQ(ReadBytes(victim), "kept\n");
    for (const auto& entry : fs::directory_iterator(root + "/etc"))
        EXPECT_EQ(entry.path().filename().string().rfind(".tarnwick-", 0), std::string::npos)
            << "a staging folder was left: " << entry.path();
}

/// The "name = value" lines of a sysctl file.
std::vector<std::string> SettingLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

// The Linux form, for a dial-up line and for another, applied by sysctl in a network namespace of the
// test's own (so nothing changes on this machine): every line is taken, and the kernel then
// runs with exactly what the file says.
TEST_F(TcpipOptimizatorTest, TheKernelTakesEveryLineOfTheWrittenFile) {
    std::string why;
    if (!netlab::EnterOwnNamespace(why))
        GTEST_SKIP() << why;
    AddInterface("eth0", 1);
    AddInterface("ppp0", 512);
    for (const int32_t line : {COptions::kMonitorPpp, COptions::kMonitorDefaultRoute}) {
        TheOptions().monitoredConnection = line;
        CTcpipOptimizatorNt optimizer(root);
        ASSERT_TRUE(optimizer.Refresh()) << optimizer.GetLastError();
        ASSERT_TRUE(optimizer.Optimize(576, 4)) << optimizer.GetLastError();
        const std::string path = optimizer.LinuxSettings().SysctlPath();
        const std::vector<std::string> lines = SettingLines(ReadBytes(path));
        EXPECT_EQ(lines.size(), line == COptions::kMonitorPpp ? 4u : 1u);
        EXPECT_TRUE(netlab::Run({"sysctl", "-q", "-p", path})) << ReadBytes(path);
        const std::string running = CLinuxNetSettings::InEffect();
        for (const std::string& line : lines)
            EXPECT_NE(running.find(line + "\n"), std::string::npos) << line << " in\n" << running;
        ASSERT_TRUE(optimizer.RestoreDefaults()) << optimizer.GetLastError();
    }
}

// A value the kernel refuses (a receive buffer under its minimum) is found before anything is
// written: the apply fails with the kernel's reason and the drop-in never appears.
TEST_F(TcpipOptimizatorTest, AValueTheKernelRefusesIsNeverWritten) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may try settings in a namespace of its own";
    CLinuxNetSettings settings(root);
    CLinuxNetSettings::Values values;
    values.receiveFloor = 1; // as if the kernel's minimum were not known
    const auto before = Snapshot(root);
    EXPECT_FALSE(settings.Apply(values));
    EXPECT_NE(settings.GetError().find("the kernel refuses these settings"), std::string::npos)
        << settings.GetError();
    EXPECT_NE(settings.GetError().find("tcp_rmem"), std::string::npos) << settings.GetError();
    EXPECT_EQ(Snapshot(root), before);
    values.receiveFloor = CLinuxNetSettings::KernelReceiveFloor();
    EXPECT_TRUE(settings.Apply(values)) << settings.GetError();
}

// The PPP daemon's hook on real interfaces of the test's own namespace (one end of a veth pair
// named as a PPP line): only a modem line's MTU goes down, never below what IPv6 needs where the line
// has IPv6, never up, and a line over Ethernet is left alone.
TEST_F(TcpipOptimizatorTest, ThePppHookLowersOnlyAModemLinesMtuAndKeepsIpv6) {
    std::string why;
    if (!netlab::EnterOwnNamespaceWithSys(why))
        GTEST_SKIP() << why;
    if (!netlab::Run({"ip", "link", "add", "ppp9", "type", "veth", "peer", "name", "twpeer9"}))
        GTEST_SKIP() << "no veth interfaces here";
    const bool ipv6 = fs::exists("/proc/sys/net/ipv6/conf/ppp9/disable_ipv6");
    CLinuxNetSettings settings(root);
    ASSERT_TRUE(settings.Apply(CLinuxNetSettings::Values())) << settings.GetError();
    struct Case {
        const char* tty;
        bool withIpv6;
        int before;
        int after;
    } cases[] = {
        {"/dev/ttyS0", false, 1500, 576},
        {"/dev/ttyS0", true, 1500, 1280},
        {"/dev/ttyS0", false, 500, 500}, // never raised
        {"eth0", false, 1500, 1500},     // PPP over Ethernet
    };
    for (const Case& c : cases) {
        if (c.withIpv6 && !ipv6)
            continue;
        if (ipv6)
            WriteBytes("/proc/sys/net/ipv6/conf/ppp9/disable_ipv6", c.withIpv6 ? "0\n" : "1\n");
        ASSERT_TRUE(netlab::Run({"ip", "link", "set", "ppp9", "mtu", std::to_string(c.before)}));
        EXPECT_TRUE(netlab::Run({"env", "PPP_IFACE=ppp9", std::string("PPP_TTY=") + c.tty, "sh",
                                 settings.PppHookPath()}));
        EXPECT_EQ(ReadBytes("/sys/class/net/ppp9/mtu"), std::to_string(c.after) + "\n")
            << c.tty << (c.withIpv6 ? " with IPv6" : "");
    }
}

// Where the program watches the default route's interface rather than dial-up lines, no PPP
// line is its modem: no hook is written, one of ours from before goes, and the tab says so.
TEST_F(TcpipOptimizatorTest, WithoutADialupLineNoHookIsWritten) {
    CLinuxNetSettings settings(root);
    ASSERT_TRUE(settings.Apply(CLinuxNetSettings::Values())) << settings.GetError();
    ASSERT_TRUE(fs::exists(settings.PppHookPath()));
    CLinuxNetSettings::Values values;
    values.dialupLine = false;
    EXPECT_NE(settings.PlannedText(values).find("no PPP line's MTU is changed"), std::string::npos);
    ASSERT_TRUE(settings.Apply(values)) << settings.GetError();
    EXPECT_FALSE(fs::exists(settings.PppHookPath()));
    EXPECT_TRUE(fs::exists(settings.SysctlPath()));
    EXPECT_NE(CLinuxNetSettings().PlannedText(CLinuxNetSettings::Values()).find("MTU 576"),
              std::string::npos);
}

// Where polkit is missing, the tab says so before Optimize and the reason names it, not that
// some file was not found; where it is there, neither mentions it.
TEST_F(TcpipOptimizatorTest, WithoutPolkitTheTabAndTheReasonNameIt) {
    const std::string fake = root + "/pkexec";
    for (const bool installed : {false, true}) {
        if (installed) {
            WriteBytes(fake, "#!/bin/sh\nexit 127\n");
            fs::permissions(fake, fs::perms::owner_all);
        }
        CLinuxNetSettings settings("/");
        settings.SetPrivileged(true);
        settings.SetPkexecPath(fake);
        const std::string planned = settings.PlannedText(CLinuxNetSettings::Values());
        EXPECT_EQ(planned.find("needs polkit") != std::string::npos, !installed) << planned;
        EXPECT_FALSE(settings.Apply(CLinuxNetSettings::Values()));
        EXPECT_EQ(settings.GetError().find("needs polkit") != std::string::npos, !installed)
            << settings.GetError();
    }
}

// A helper that ends without reading what it was given fails with its status; it never takes
// the program down with it (a pipe's writer would get SIGPIPE).
TEST(RunProgramAndWait, AHelperThatReadsNothingFailsWithItsStatus) {
    std::string error;
    EXPECT_FALSE(RunProgramAndWait({"/bin/sh", "-c", "exit 3"}, std::string(1 << 20, 'x'), error));
    EXPECT_NE(error.find("helper status 3"), std::string::npos) << error;
    EXPECT_TRUE(RunProgramAndWait({"/bin/sh", "-c", "cat >/dev/null"}, "some input", error))
        << error;
    // pkexec's own statuses: the authentication dismissed (126), or no authorization at all,
    // as where no polkit agent or daemon runs (127).
    for (const char* status : {"exit 126", "exit 127"}) {
        EXPECT_FALSE(RunProgramAndWait({"/bin/sh", "-c", status}, "", error));
        EXPECT_NE(error.find("authorization was refused or not given"), std::string::npos) << error;
    }
}

} // namespace
