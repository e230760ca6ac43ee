/*
 * Checks two performance readers against a made-up set of network interfaces and the registry: a
 * test lays out interfaces, builds a reader and compares a sample with sums worked out by hand.
 * One CPerfNt is sampled again after the interfaces change and must follow them. CPerf95 works
 * from modem entries in the registry, so its tests build a new reader after each change to the
 * modems. Those entries outlast a single test, which is why the CPerf95 tests clear them first.
 */
#include "monitor_test_support.h"

#include "monitor/perf_95.h"
#include "monitor/perf_nt.h"
#include "platform/base/clock.h"
#include "platform/registry/perf_data.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace monitor_test;

namespace {

struct Reading {
    bool ok = false;
    uint32_t received = 0, transmitted = 0, receivedRate = 0, transmittedRate = 0;
};

// Calls Sample once, so that the four numbers and the result belong to the same sample. The
// numbers mean something only when ok is true.
Reading Read(CPerfBase& reader) {
    Reading r;
    r.ok = reader.Sample(r.received, r.transmitted, r.receivedRate, r.transmittedRate);
    return r;
}

// A failed ASSERT_EQ leaves only this helper, and the calling test runs on. The model has to be an
// interface name, since the reader finds the modem's counts through it.
void AddModem(const std::string& key, const std::string& model) {
    platform::HKEY modem = 0;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE,
                                     std::string(CPerf95::kModemClassKey) + "\\" + key, &modem),
              platform::ERROR_SUCCESS);
    platform::RegSetString(modem, "Model", model);
    platform::RegCloseKey(modem);
}

} // namespace

// Only interfaces that are both PPP and up count: 1000 + 30 received and 200 + 4 sent. The large
// numbers on ppp2 and eth0 would show at once if either slipped into the sum.
TEST(PerfNt, Reads_the_sum_of_the_ppp_lines_that_are_up_from_the_performance_data) {
    FakeSysNet net;
    net.Interface("ppp0", 5, true, true, 1000, 200);
    net.Interface("ppp1", 6, true, true, 30, 4);
    net.Interface("ppp2", 8, true, false, 99999, 99999); // down
    net.Interface("eth0", 2, false, true, 777777, 888888);
    CPerfNt reader;
    ASSERT_NE(reader.ObjectIndex(), 0u);
    Reading r = Read(reader);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.received, 1030u);
    EXPECT_EQ(r.transmitted, 204u);

    // Counts above 32 bits give their low half; the monitor reads their differences.
    net.Counts("ppp0", 0x100000010ull, 200);
    // The same reader picks up the new count: 0x100000010 cut to 32 bits is 0x10, so the sum is 16
    // + 30 = 46.
    r = Read(reader);
    EXPECT_EQ(r.received, 0x10u + 30);

    // With the default route chosen, eth0 is read alone although it is no PPP interface, and the
    // ppp lines drop out of the sum.
    platform::SetLineChoice(platform::LineChoice::DefaultRoute);
    net.DefaultRoute("eth0");
    r = Read(reader);
    EXPECT_EQ(r.received, 777777u);
    EXPECT_EQ(r.transmitted, 888888u);
}

TEST(PerfNt, Lines_appear_as_connected_remote_access_connections) {
    FakeSysNet net;
    // Only the last line, ppp2, is up, so a connection is found only if the enumeration gets past
    // the first two.
    for (int i = 0; i < 3; ++i) // more than the first enumeration buffer holds
        net.Interface("ppp" + std::to_string(i), 10 + i, true, i == 2, 0, 0);
    ASSERT_TRUE(platform::RasAvailable());
    CRasApi ras;
    ras.Load();
    CModemMonitor monitor(SystemFamily::Nt, nullptr, &ras);
    EXPECT_TRUE(monitor.IsConnected());
    // Laying out ppp2 again as down leaves no line up, which the next Tick has to notice.
    net.Interface("ppp2", 12, true, false, 0, 0);
    monitor.Tick();
    EXPECT_FALSE(monitor.IsConnected());
}

TEST(PerfNt, Another_object_gives_a_block_without_objects_and_the_roots_are_read_only) {
    FakeSysNet net;
    // Eight bytes cannot hold the header, so the first query fails and leaves the needed length in
    // size; the second query gets a buffer of just that length.
    std::string block(8, '\0');
    platform::DWORD size = static_cast<platform::DWORD>(block.size());
    ASSERT_EQ(platform::RegQueryValue(platform::HKEY_PERFORMANCE_DATA, "77", nullptr, block.data(),
                                      &size),
              platform::ERROR_MORE_DATA);
    block.assign(size, '\0');
    ASSERT_EQ(platform::RegQueryValue(platform::HKEY_PERFORMANCE_DATA, "77", nullptr, block.data(),
                                      &size),
              platform::ERROR_SUCCESS);
    platform::PerfDataBlock header{};
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.numObjectTypes, 0u);
    EXPECT_EQ(size, sizeof header);
    // Writing into the performance roots is refused.
    EXPECT_NE(platform::RegSetDword(platform::HKEY_DYN_DATA, "x", 1), platform::ERROR_SUCCESS);
}

// The modems an earlier test of this program stored would be read as this test's.
class Perf95 : public testing::Test {
  protected:
    void SetUp() override {
        platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, CPerf95::kModemClassKey);
    }
};

TEST_F(Perf95, Sums_the_modems_and_fails_when_one_has_no_statistics) {
    FakeSysNet net;
    net.Interface("ppp0", 5, true, true, 1000, 200);
    net.Interface("ppp1", 6, true, true, 30, 4);
    AddModem("0000", "ppp0");
    AddModem("0001", "ppp1");
    {
        // The interfaces match the models entered above and are not entered a second time, hence
        // two modems and not four.
        CPerf95 reader;
        ASSERT_EQ(reader.Modems().size(), 2u);
        Reading r = Read(reader);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.received, 1030u);
        EXPECT_EQ(r.transmitted, 204u);
        EXPECT_EQ(r.receivedRate, 0u);
    }
    // One modem without statistics fails the whole sample; it is not just left out of the sum.
    AddModem("0002", "ppp7"); // no such line: no statistics
    CPerf95 reader;
    EXPECT_FALSE(Read(reader).ok);
}

TEST_F(Perf95, No_modem_reads_zero) {
    FakeSysNet net;
    CPerf95 reader;
    Reading r = Read(reader);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.received, 0u);
}

TEST_F(Perf95, The_modems_are_the_ppp_interfaces_and_keep_their_logging_while_away) {
    FakeSysNet net;
    net.Interface("ppp0", 5, true, true, 1000, 200);
    net.Interface("ppp1", 6, true, false, 30, 4);
    net.Interface("eth0", 2, false, true, 9, 9);
    {
        CPerf95 reader;
        // The test entered no modem itself: building the reader makes entries for both PPP
        // interfaces, up or down, and passes over eth0.
        ASSERT_EQ(reader.Modems().size(), 2u);
        EXPECT_EQ(reader.Modems()[1]->model, "ppp1");
        EXPECT_EQ(reader.Modems()[1]->port, "ppp1");
        Reading r = Read(reader);
        ASSERT_FALSE(r.ok); // ppp1 is down: it has no statistics
    }
    platform::HKEY modem = 0;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE,
                                     std::string(CPerf95::kModemClassKey) + "\\0001", &modem),
              platform::ERROR_SUCCESS);
    // Marks the stored entry of ppp1. The last reader of this test must come back to this same
    // entry.
    platform::RegSetBinary(modem, "Logging", {1});
    platform::RegCloseKey(modem);

    std::filesystem::remove_all(net.dir + "/ppp1"); // the line goes away
    {
        CPerf95 reader;
        ASSERT_EQ(reader.Modems().size(), 1u);
        Reading r = Read(reader);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.received, 1000u);
    }
    // The line returns with number 7 where it had 6, so its entry must be found again without
    // relying on that number.
    net.Interface("ppp1", 7, true, true, 30, 4); // and comes back
    CPerf95 reader;
    ASSERT_EQ(reader.Modems().size(), 2u);
    EXPECT_TRUE(reader.Modems()[1]->logging);
    EXPECT_EQ(Read(reader).received, 1030u);
}
