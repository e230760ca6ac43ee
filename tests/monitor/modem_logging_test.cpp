/*
 * Runs CModemLogging against modem keys written to the registry and a desktop that records message
 * boxes and plays back queued answers. A test queues its answer before the check that asks, then
 * reads the registry, the options and the recorded boxes to see what the answer led to.
 */
#include "monitor_test_support.h"

#include "app/options.h"
#include "monitor/modem_logging.h"
#include "monitor/perf_95.h"
#include "platform/desktop/recording_desktop.h"

#include <gtest/gtest.h>

using namespace monitor_test;

namespace {

class ModemLoggingTest : public testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        TheOptions().dmDataDirectory = "/var/tmp/tw-data";
        // Only this test's modems, not those an earlier test of this program stored.
        platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, CPerf95::kModemClassKey);
        // Modem 0000 gets no Logging value and 0001 has logging on but no LoggingPath, so a Yes
        // has one switch to turn on and two paths to fill in.
        Modem("0000", {});
        Modem("0001", {1});
    }
    void Modem(const std::string& key, const std::vector<uint8_t>& logging) {
        platform::HKEY modem = 0;
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE,
                                         std::string(CPerf95::kModemClassKey) + "\\" + key, &modem),
                  platform::ERROR_SUCCESS);
        platform::RegSetString(modem, "Model", "ppp" + key);
        if (!logging.empty())
            platform::RegSetBinary(modem, "Logging", logging);
        platform::RegCloseKey(modem);
    }
    // Hands back the raw bytes, so text and binary values compare alike. The key must exist, as
    // the open is not checked; an absent value is expected to read as empty.
    std::string Value(const std::string& key, const std::string& name) {
        platform::HKEY modem = 0;
        platform::RegOpenKey(platform::HKEY_LOCAL_MACHINE,
                             std::string(CPerf95::kModemClassKey) + "\\" + key,
                             platform::RegAccess::Read, &modem);
        std::vector<uint8_t> bytes;
        platform::RegGetBinary(modem, name, bytes);
        platform::RegCloseKey(modem);
        return std::string(bytes.begin(), bytes.end());
    }

    // Declared before `scoped`, which refers to it, so it is destroyed after it.
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scoped{desktop};
};

} // namespace

TEST_F(ModemLoggingTest, Yes_turns_logging_on_for_every_modem_with_a_log_path_where_none_is) {
    desktop.QueueAnswer(platform::IDYES);
    CModemLogging().Check();
    EXPECT_EQ(Value("0000", "Logging"), std::string(1, '\1'));
    EXPECT_EQ(Value("0000", "LoggingPath"), "/var/tmp/tw-data/ModemLog0.txt");
    EXPECT_EQ(Value("0001", "LoggingPath"), "/var/tmp/tw-data/ModemLog1.txt");
    const auto boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("modem logging required"), std::string::npos);
    EXPECT_EQ(boxes[1].text, "Modem logging is ON. To apply changes please reboot computer.");
    bool error = false;
    EXPECT_FALSE(CModemLogging().IsNeeded(error)); // nothing to ask next time
}

TEST_F(ModemLoggingTest, No_with_the_box_ticked_changes_nothing_and_stops_asking) {
    desktop.QueueAnswer(platform::IDNO, true);
    CModemLogging().Check();
    EXPECT_EQ(Value("0000", "Logging"), "");
    EXPECT_EQ(TheOptions().modemLoggingPrompt, 0);
    CModemLogging().Check();
    // Still the one box of the first check: with the prompt option at 0 the second asks nothing.
    EXPECT_EQ(desktop.Boxes().size(), 1u);
}

TEST_F(ModemLoggingTest, The_nt_family_never_asks) {
    // Modem 0000 still lacks logging here, so the silence comes from the system family and not
    // from having nothing to turn on.
    FakeLine line; // an NT-family monitor
    line.monitor->Start(0);
    EXPECT_TRUE(desktop.Boxes().empty());
}
