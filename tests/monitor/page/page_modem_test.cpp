/*
 * Feeds a monitor with made-up byte counts on a clock moved by hand and checks the texts the modem
 * page derives from it, first while the line is up and then after it drops.
 */
#include "monitor/page/page_modem.h"

#include "app/options.h"
#include "platform/base/clock.h"
#include "tests/monitor/monitor_test_support.h"
#include "tests/prefetch/page/qt_test_support.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace monitor_test;

TEST(PageModem, Shows_the_line_as_the_monitor_sees_it) {
    tw::test::CTestApp app;
    platform::ScopedManualClock clock;
    TheOptions().AssignFrom(COptions());
    FakeLine line;
    CPageModem page(nullptr, line.monitor.get());
    // Counters and clock have to move before Tick takes its sample, and the page reads the monitor
    // last.
    auto second = [&](uint32_t bytes) {
        line.counters.received += bytes;
        clock->Advance(1000);
        line.monitor->Tick();
        page.OnSecond();
    };
    second(0);
    for (uint32_t bytes : {4000u, 4000u, 4000u, 3000u})
        second(bytes);
    // These 3662 seconds and the five ticked ones make 01:01:07. No Tick follows, so the speeds
    // stay as last sampled: 3000 of at most 4000 is 75 percent.
    clock->Advance(3600 * 1000 + 62 * 1000);
    page.Refresh();
    EXPECT_EQ(page.StateBox()->title().toStdString(), "Modem Connected: 01:01:07");
    EXPECT_EQ(page.KilobytesEdit()->text(), "14"); // 15000 bytes
    EXPECT_EQ(page.MaxSpeedEdit()->text(), "4000");
    EXPECT_EQ(page.CurrentSpeedEdit()->text(), "3000");
    EXPECT_EQ(page.AverageSpeedEdit()->text(), "3750");
    EXPECT_EQ(page.UtilizationBar()->value(), 75);

    g_lineUp = false;
    second(0);
    EXPECT_EQ(page.StateBox()->title().toStdString(), "Modem Disconnected");
    page.resize(400, 320);
    page.grab(); // paints the chart of a line that went down
}
