// The Optimize tab over the test's registry (a fake interface directory) with the boot-time
// files under a temporary root, and the hosts cache's state as the worker reports it.
#include "optimize/page/page_optimizer.h"

#include "app/options.h"
#include "optimize/hosts_thread.h"
#include "optimize/tcpip_optimizator_nt.h"
#include "platform/base/clock.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/registry/registry.h"
#include "tests/optimize/hosts_test_support.h"
#include "tests/prefetch/page/qt_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace tw::test;
namespace fs = std::filesystem;

// Drives the optimizer's tab as a user would and checks what it shows: the texts in its boxes,
// adapter list and labels, and the message boxes a recording desktop catches instead of showing.
// The fixture points the fake interface directory, the boot-time files' root and the hosts file at
// temporary paths. The page reads its state while it is built, so a test sets up interfaces,
// options and files first and calls MakePage last. After that the page changes through its own
// handlers, such as OnOptimize, OnRestore and OnSecond.
class PageOptimizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        netDir = MakeTempDir("net");
        root = MakeTempDir("root");
        platform::SetNetInterfaceSource(netDir);
        TheOptions().hostsFile = MakeTempDir("etc") + "/hosts";
    }
    // The interface source is set outside the fixture and outlives it, so without this a later
    // test could still look at this one's directory.
    void TearDown() override { platform::SetNetInterfaceSource(""); }

    // Mimics the kernel's /sys/class/net layout, where a file named type holds the interface's
    // hardware type: the tests give 512 to ppp0 and 1 to eth0, which then counts as a LAN.
    void AddInterface(const std::string& name, int type) {
        fs::create_directories(netDir + "/" + name);
        WriteBytes(netDir + "/" + name + "/type", std::to_string(type) + "\n");
    }
    // The page takes over the optimizer but only borrows the worker, so a worker passed in must
    // outlive the page. The fixture's own worker is used by default and is never started.
    std::unique_ptr<CPageOptimizer> MakePage(CHostsThread* hosts = nullptr) {
        return std::make_unique<CPageOptimizer>(
            nullptr, std::make_unique<CTcpipOptimizatorNt>(root), hosts ? hosts : &worker);
    }
    // Tests index the result, so the order matters: 0 is the system state, 1 the LAN, then window,
    // TTL, PMTU and black hole.
    std::vector<std::string> Boxes(const CPageOptimizer& page) {
        std::vector<std::string> shown;
        for (QLineEdit* edit : {page.SystemEdit(), page.LanEdit(), page.WindowEdit(),
                                page.TtlEdit(), page.PmtuEdit(), page.BlackHoleEdit()})
            shown.push_back(edit->text().toStdString());
        return shown;
    }

    CTestApp app;
    platform::RecordingDesktop desktop;
    // Refers to the desktop above, so it must stay declared after it: members are destroyed in
    // reverse order.
    platform::ScopedDesktop scoped{desktop};
    CHostsThread worker;
    std::string netDir;
    std::string root;
};

TEST_F(PageOptimizerTest, OptimizeAndRestoreShowTheirOutcomeAndTheNewState) {
    AddInterface("ppp0", 512);
    auto page = MakePage();
    EXPECT_EQ(page->TabText(), "Optimize");
    EXPECT_EQ(Boxes(*page), (std::vector<std::string>{"Not optimized", "Not detected", "default",
                                                      "default", "default", "default"}));
    ASSERT_EQ(page->AdapterList()->topLevelItemCount(), 1);
    EXPECT_EQ(page->AdapterList()->topLevelItem(0)->text(1), "default");
    EXPECT_GE(page->AdapterList()->columnWidth(1), 80);

    page->OnOptimize();
    // The window is four segments of a 576 byte MTU less 40 bytes of IP and TCP headers: 4 * 536 =
    // 2144.
    EXPECT_EQ(Boxes(*page),
              (std::vector<std::string>{"Optimized", "Not detected", "2144", "128", "0", "0"}));
    EXPECT_EQ(page->AdapterList()->topLevelItem(0)->text(1), "576");
    page->OnRestore();
    EXPECT_EQ(Boxes(*page)[0], "Not optimized");
    const auto boxes = desktop.Boxes();
    // One box per click, in click order; the assert also guards the two indexes below.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("TCP/IP optimization has been made successfully"),
              std::string::npos);
    EXPECT_NE(boxes[1].text.find("restored to defaults"), std::string::npos);
}

// The tab says, before Optimize, which files it writes and what they hold, and what the
// kernel runs with now, so "Optimized" in the registry is never all the user sees.
TEST_F(PageOptimizerTest, SaysWhatOptimizeWillWriteAndWhatIsInEffect) {
    AddInterface("ppp0", 512);
    auto page = MakePage();
    const std::string text = page->PlannedLabel()->text().toStdString();
    EXPECT_NE(text.find(root + "/etc/sysctl.d/60-tarnwick.conf"), std::string::npos) << text;
    EXPECT_NE(text.find("net.ipv4.ip_default_ttl = 128"), std::string::npos) << text;
    EXPECT_NE(text.find("MTU 576"), std::string::npos) << text;
    // The check stops before the number because that is the running kernel's value and differs
    // between machines.
    EXPECT_NE(text.find("In effect now:\n    net.ipv4.ip_default_ttl = "), std::string::npos) << text;
    EXPECT_NE(text.find("every interface, a LAN's or Wi-Fi's too, shares them"), std::string::npos)
        << text;
    TheOptions().monitoredConnection = COptions::kMonitorDefaultRoute;
    // Built anew so that the planned text is made with the option just changed.
    page = MakePage();
    const std::string spared = page->PlannedLabel()->text().toStdString();
    EXPECT_NE(spared.find("no PPP line's MTU is changed"), std::string::npos) << spared;
    EXPECT_NE(spared.find("receive buffer stay as they are"), std::string::npos) << spared;
    // Only the planned part is searched, as the part on what is in effect may name tcp_rmem with
    // the kernel's own value.
    EXPECT_EQ(spared.substr(0, spared.find("In effect now")).find("tcp_rmem"), std::string::npos)
        << spared;
}

// The warning comes where the LAN's settings are left out: where the monitored line is no
// dial-up line, not wherever some LAN interface exists.
TEST_F(PageOptimizerTest, LanWarningComesFirstAndAFailureNamesItsReason) {
    AddInterface("eth0", 1);
    fs::create_directories(root + "/etc/sysctl.d");
    // A drop-in the program did not write is never replaced, so it makes Optimize fail in both
    // rounds.
    WriteBytes(root + "/etc/sysctl.d/60-tarnwick.conf", "not ours\n");
    for (const int32_t line : {COptions::kMonitorPpp, COptions::kMonitorDefaultRoute}) {
        TheOptions().monitoredConnection = line;
        // Drops the previous round's boxes, so the count below is this round's alone.
        desktop.Clear();
        auto page = MakePage();
        EXPECT_EQ(Boxes(*page)[1], "Detected");
        page->OnOptimize();
        const auto boxes = desktop.Boxes();
        const bool warned = line == COptions::kMonitorDefaultRoute;
        ASSERT_EQ(boxes.size(), warned ? 2u : 1u) << line;
        if (warned) {
            EXPECT_NE(boxes[0].text.find("LAN adapter detected"), std::string::npos);
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(boxes.back().text.rfind("An error occured optimizing TCP/IP: '", 0), 0u)
            << boxes.back().text;
        EXPECT_EQ(Boxes(*page)[0], "Not optimized");
    }
}

TEST_F(PageOptimizerTest, RefusedHostsFileIsShownAndNoGrantIsOfferedForALinkOrAFolder) {
    // The clock is never moved on here, so the worker has to report the refusal without a pass
    // going by; the wait below runs on real time.
    platform::ScopedManualClock clock;
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    } cases[] = {
        {"symbolic link",
         [](const std::string& path) {
             // The target exists, so the refusal is about the link itself and not about a missing
             // file.
             WriteBytes(path + ".real", "");
             fs::create_symlink(path + ".real", path);
         },
         "symbolic link"},
        {"directory", [](const std::string& path) { fs::create_directory(path); }, ""},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left; a link is removed without its target, and a missing
        // path, as in the first case, is no error.
        fs::remove_all(TheOptions().hostsFile);
        c.make(TheOptions().hostsFile);
        // Declared before the page, which points to it, so the page is destroyed first.
        CHostsThread refused;
        auto page = MakePage(&refused);
        ASSERT_TRUE(refused.Start());
        // The worker finds the refusal when it gets to run, which a busy machine may delay.
        const auto hang = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (refused.GetAccessProblem().empty() && std::chrono::steady_clock::now() < hang)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(refused.GetAccessProblem().empty()) << c.name;
        // The page was built before the worker started, so its label takes in the refusal only
        // through this tick.
        page->OnSecond();
        const std::string text = page->HostsStateLabel()->text().toStdString();
        EXPECT_NE(text.find(TheOptions().hostsFile), std::string::npos) << c.name << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << text;
        // A right to write would not turn a link or a folder into a regular file, so the grant
        // command must not appear.
        EXPECT_EQ(text.find("setfacl"), std::string::npos) << c.name << text;
        EXPECT_NE(text.find("Choose a regular file"), std::string::npos) << c.name << text;
        refused.Stop();
    }
}

TEST_F(PageOptimizerTest, CountsTheProgramsEntriesOnly) {
    // The localhost line lacks the program's mark, so three lines give a count of 2.
    WriteBytes(TheOptions().hostsFile, "127.0.0.1 localhost\n"
                                       "10.0.0.1  a.example #Tarnwick:03/07/2001\n"
                                       "10.0.0.2  b.example #Tarnwick:03/07/2001\n");
    auto page = MakePage();
    EXPECT_NE(page->HostsStateLabel()->text().toStdString().find(": 2"), std::string::npos)
        << page->HostsStateLabel()->text().toStdString();
}

} // namespace
