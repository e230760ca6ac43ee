// The Diagnose tab runs its dialog through the main dialog, and the dialog a real diagnosis
// of a port on this namespace's loopback.
#include "diagnose/page/page_diagnose.h"

#include "app/options.h"
#include "diagnose/page/diagnose_dlg.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/net/socket.h"
#include "platform/window/qt_loop.h"
#include "tests/prefetch/page/qt_test_support.h"
#include "tests/support/netns_lab.h"

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order: `scoped` is declared after `desktop` because it refers
// to it and must go first, and `app` outlives them all.
class PageDiagnoseTest : public testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        platform::AttachMessageQueueToQt(); // the worker's messages come through Qt's loop
    }
    void TearDown() override { platform::DetachMessageQueueFromQt(); }

    tw::test::CTestApp app;
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scoped{desktop};
    tw::test::CFakeMainDialog main;
};

} // namespace

// An empty or blank box is diagnosed too: its verdict tells the user what is wrong.
TEST_F(PageDiagnoseTest, An_empty_box_gets_the_verdict_for_an_invalid_url) {
    // The callback stands in for the main dialog's modal run: it really executes the dialog, so
    // click() returns only once the diagnosis is over.
    main.onModal = [](QDialog& dialog) { return dialog.exec(); };
    CPageDiagnose page;
    for (const char* text : {"", "   "}) {
        page.UrlBox()->setText(text);
        ASSERT_TRUE(page.DiagnoseButton()->isEnabled());
        page.DiagnoseButton()->click();
    }
    // One message box for each of the two clicks.
    ASSERT_EQ(desktop.Boxes().size(), 2u);
    for (const auto& box : desktop.Boxes())
        EXPECT_EQ(box.text, "Specified URL is not valid\r\nCheck URL you have entered");
}

TEST_F(PageDiagnoseTest, A_diagnosis_runs_in_the_dialog_and_its_verdict_stays_on_the_page) {
    std::string why;
    // A socket stays in the network namespace it was created in, so this must come before the
    // listener is opened.
    if (!netlab::EnterOwnNamespace(why))
        GTEST_SKIP() << why;
    platform::SOCKET listener = platform::SocketCreate();
    // Port 0 lets the kernel pick a free port, which is read back below to build the URL.
    ASSERT_TRUE(platform::SocketListen(listener, 0, 0, 4));
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(platform::SocketLocalAddress(listener, address, port));
    std::vector<std::string> steps;
    main.onModal = [&](QDialog& dialog) {
        auto& diagnosis = static_cast<CDiagnoseDlg&>(dialog);
        const int result = diagnosis.exec(); // the worker's messages end it
        // The text is read after exec() returns but before the page gets control back; the single
        // entry expected below also shows that just one dialog was run.
        steps.push_back(diagnosis.StatusText()->text().toStdString());
        return result;
    };
    CPageDiagnose page;
    // The blanks around the address and the absent scheme are deliberate: input typed this way
    // must still be diagnosed.
    page.UrlBox()->setText("  127.0.0.1:" + QString::number(port) + "/index.html ");
    page.OnDiagnose();
    // OnDiagnose has run the dialog to its end by now, so the port was open throughout the check.
    platform::SocketClose(listener);
    ASSERT_EQ(desktop.Boxes().size(), 1u);
    // A good URL has no advice, so nothing follows the line break that separates verdict from
    // advice.
    EXPECT_EQ(desktop.Boxes()[0].text, "URL is good\r\n");
    EXPECT_EQ(steps, std::vector<std::string>{"Checking specified service (port)"});
    EXPECT_NE(page.ResultLabel()->text().indexOf("URL is good"), -1);
}

TEST_F(PageDiagnoseTest, Stop_closes_the_dialog_without_a_verdict) {
    std::string why;
    if (!netlab::EnterOwnNamespace(why))
        GTEST_SKIP() << why;
    // With echoes unanswered on loopback, the diagnosis cannot finish at once, which leaves time
    // to press Stop.
    ASSERT_TRUE(netlab::Run({"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"}));
    CDiagnoseDlg dialog("http://127.0.0.1/");
    // show() returns at once, unlike exec(), so the test itself can press the button while the
    // worker exists.
    dialog.show();
    EXPECT_TRUE(dialog.Worker() != nullptr);
    dialog.StopButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(desktop.Boxes().empty());
    EXPECT_TRUE(dialog.Result().empty());
}
