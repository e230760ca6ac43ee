// The Netscape road with navigator as a process of its own: its URL echoes and open-URL
// calls reach the tracker through DDE, the loaders fill navigator's own cache through its
// network object, and the next click is served from it. Images switched off in prefs.js,
// a foreign http handler, navigator quitting, and navigator killed in the middle of a
// conversation.
#include "app/options.h"
#include "app/ui_msg.h"
#include "browser/ns/dde_object.h"
#include "browser/ns/netscape_handler_dlg.h"
#include "browser/ns/prefetcher_ns.h"
#include "peers/ie/iexplore_process.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/dde/dde_args.h"
#include "platform/desktop/desktop.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "prefetch/queue/prefetch_root_array.h"
#include "prefetch/queue/prefetch_url.h"
#include "tests/browser/prefetch_rounds.h"
#include "tests/browser/test_site.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace platform;

namespace {

using namespace std::chrono_literals;

// The branch of the current user where the test plants a foreign "http" entry and later looks for
// its removal.
constexpr const char* kProtocolsKey =
    "Software\\Netscape\\Netscape Navigator\\Automation Protocols";

/// The main dialog as the prefetcher sees it: records the notifications and, like the
/// prefetch page, clears the Netscape queue when Netscape is gone.
class CNotifyRecorder : public Window {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_TW_UI_NOTIFY)
            return Window::WindowProc(message, wParam, lParam);
        // Takes ownership at once, so the message is freed on every way out. Unlike other
        // messages, a notification ends here and is not passed on to the base class.
        std::unique_ptr<CUiMsg> msg(reinterpret_cast<CUiMsg*>(lParam));
        codes.push_back(static_cast<uint32_t>(wParam));
        // The queue is cleared while the notification is being handled, so a test sees it empty
        // only after pumping messages.
        if (wParam == ui_code::NsGone && prefetcher)
            prefetcher->ClearQueue();
        return 0;
    }
    int Count(uint32_t code) const {
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
    std::vector<uint32_t> codes;
    // Not owned, and null until SetUp sets it; a notification arriving before that is only
    // recorded.
    CPrefetcher* prefetcher = nullptr;
};

class NsEndToEndTest : public ::testing::Test {
  protected:
    // The order matters. Settings are reset before anything reads them, navigator's registration
    // run has ended before the prefetcher starts, and the recorder knows the prefetcher before
    // Start can cause a notification.
    void SetUp() override {
        tw::test::ResetPrefetchSettings();
        ASSERT_TRUE(tw::test::ServeSmallSite(server, tw::test::MakeTempDir("scripts")));
        ASSERT_EQ(RunIexplore(TW_NAVIGATOR, {"--register"}), 0);
        ASSERT_TRUE(notify.Create("notify"));
        notify.prefetcher = prefetcher.get();
        ASSERT_TRUE(prefetcher->Start(notify.Handle())) << prefetcher->GetError();
    }

    void StartNavigator() { StartNavigator(browser); }
    // Takes the process as a parameter so that a test can bring up a second navigator after the
    // fixture's own has died. The window is opened only after "ready", and the function returns
    // once the tracker has registered.
    void StartNavigator(CIexploreProcess& process) {
        ASSERT_TRUE(process.Start(TW_NAVIGATOR, {}));
        std::string line;
        ASSERT_TRUE(process.WaitForLine("ready", line));
        ASSERT_TRUE(process.Send("open"));
        // The second rounds find the window and register with Netscape.
        ASSERT_TRUE(PumpUntil(
            [&] {
                // Every check of the condition runs a second round by hand, so registration
                // advances with the polling.
                prefetcher->OnSecondTick();
                return prefetcher->Tracker().IsRegistered();
            },
            20000));
    }

    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

    // Sends one command and returns the report line for the page, which names the address and then
    // whether it came from "network" or "cache". It returns a value, so it can only use EXPECT; if
    // no report comes, the failure is recorded and the text is whatever was read.
    std::string Navigate(const std::string& command) {
        std::string report;
        EXPECT_TRUE(browser.Send(command));
        EXPECT_TRUE(browser.WaitForLine("page ", report)) << report;
        return report;
    }

    bool PrefetchUntilLoaded(const std::vector<std::string>& paths) {
        return tw::test::PrefetchUntilLoaded(*prefetcher, *clock, server.BaseUrl(), paths);
    }

    // Members are destroyed from the bottom up: the browser process goes first, then the
    // prefetcher, and only then the window it notifies, the server it loads from and the clock.
    ScopedManualClock clock;
    tw::test::FixtureServer server;
    CNotifyRecorder notify;
    std::unique_ptr<CPrefetcherNs> prefetcher = std::make_unique<CPrefetcherNs>();
    CIexploreProcess browser;
};

TEST_F(NsEndToEndTest, EchoesBecomeRootsTheLoaderFillsNavigatorsCacheAndTheNextClickHitsIt) {
    StartNavigator();
    std::string first = Navigate("navigate " + Url("/index.html"));
    // The starting point for the cache check below: nothing has been prefetched yet, so the first
    // page has to come over the network.
    EXPECT_NE(first.find(" network "), std::string::npos) << first;
    // The open-URL call and the echo of the page became kinds 3 and 4.
    ASSERT_TRUE(PumpUntil([&] { return prefetcher->GetPagesLoadedByUser() == 1; }, 20000));
    ASSERT_EQ(prefetcher->GetRoots().GetCount(), 1u);
    ASSERT_TRUE(PrefetchUntilLoaded({"/a.html", "/b.html", "/logo.gif"})) << server.RequestLog();

    std::string report = Navigate("click 1");
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // beginning of the report.
    EXPECT_EQ(report.rfind("page " + Url("/a.html") + " cache ", 0), 0u) << report;
    ASSERT_TRUE(PumpUntil([&] { return prefetcher->GetPagesLoadedByUser() == 2; }, 20000));
    // Two pages were loaded by the user but only the clicked one had been prefetched, so there is
    // one hit.
    EXPECT_EQ(prefetcher->GetPrefetchedHits(), 1u);
}

TEST_F(NsEndToEndTest, ImagesSwitchedOffInPrefsStopImagePrefetching) {
    StartNavigator();
    ASSERT_TRUE(browser.Send("images off"));
    std::string line;
    // Waits for navigator to confirm the change; checking earlier could still find the old
    // setting.
    ASSERT_TRUE(browser.WaitForLine("images off", line));
    prefetcher->OnMinuteTick(); // the image check reads prefs.js and posts kind 6
    PumpMessages();
    EXPECT_FALSE(prefetcher->GetPrefetchImages());
    Navigate("navigate " + Url("/index.html"));
    ASSERT_TRUE(PumpUntil([&] { return prefetcher->GetPagesLoadedByUser() == 1; }, 20000));
    ASSERT_TRUE(PrefetchUntilLoaded({"/a.html", "/b.html"}));
    // Neither the browser nor the loaders asked for an image.
    EXPECT_EQ(server.RequestLog().find(".gif"), std::string::npos) << server.RequestLog();
}

TEST_F(NsEndToEndTest, AnotherHttpHandlerBringsTheDialogOnceAndYesTakesTheEntryBack) {
    HKEY key = 0;
    // The entry is planted before navigator starts, so it is already there when the prefetcher
    // registers.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kProtocolsKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(key, "http", "other-program"), ERROR_SUCCESS);
    int shown = 0;
    // Stands in for the dialog on screen: it counts the call, ticks the box against further
    // prompts and answers Yes.
    CNetscapeHandlerDlg::SetRunner([&](CNetscapeHandlerDlg& dialog) {
        ++shown;
        dialog.doNotPrompt = true;
        return IDYES;
    });
    StartNavigator();
    PumpMessages();
    EXPECT_EQ(shown, 1);
    std::string value;
    // Yes removes the value altogether, so reading it reports that it is missing.
    EXPECT_EQ(RegGetString(key, "http", value), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(TheOptions().promptNsHttpHandler);
    RegCloseKey(key);
    // The runner is shared by all dialogs and refers to the local counter, so it must be removed
    // before this function returns.
    CNetscapeHandlerDlg::SetRunner(nullptr);
}

TEST_F(NsEndToEndTest, NavigatorQuittingClearsTheQueue) {
    StartNavigator();
    Navigate("navigate " + Url("/index.html"));
    ASSERT_TRUE(PumpUntil([&] { return prefetcher->GetRoots().GetCount() == 1; }, 20000));
    ASSERT_TRUE(browser.Send("quit"));
    EXPECT_EQ(browser.Finish(), 0);
    // One round is enough to notice that navigator is gone. The pump then delivers the
    // notification, and the recorder empties the queue in answer to it.
    prefetcher->OnSecondTick();
    PumpMessages();
    EXPECT_EQ(notify.Count(ui_code::NsGone), 1);
    EXPECT_EQ(prefetcher->GetRoots().GetCount(), 0u);
    EXPECT_FALSE(prefetcher->Tracker().IsPresent());
}

TEST_F(NsEndToEndTest, NavigatorKilledInTheMiddleOfAConversationEndsItWithItsTimeOutError) {
    StartNavigator();
    ASSERT_TRUE(browser.Send("stall"));
    std::string line;
    ASSERT_TRUE(browser.WaitForLine("stalling", line));
    // Killed only once the call is there and held, so the call meets a peer that dies under
    // it, not one that is already gone.
    pid_t pid = browser.Pid();
    std::thread killer([this, pid] {
        std::string held;
        browser.WaitForLine("stalled", held, 120000);
        kill(pid, SIGKILL);
    });
    CDDEObject& server = const_cast<CDDEObject&>(*prefetcher->Tracker().Server());
    auto start = std::chrono::steady_clock::now();
    server.UnregisterUrlEcho();
    EXPECT_EQ(server.LastTransactionError(), DMLERR_POKEACKTIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    killer.join();
    browser.Finish();
    prefetcher->OnSecondTick();
    PumpMessages();
    EXPECT_EQ(notify.Count(ui_code::NsGone), 1);

    // The program goes on: a new Navigator is found and registered with as before.
    CIexploreProcess next;
    StartNavigator(next);
    EXPECT_TRUE(prefetcher->Tracker().IsRegistered());
}

TEST_F(NsEndToEndTest, BadDdeInputToNavigatorGetsAnErrorNotACrash) {
    StartNavigator();
    DWORD dde = DdeLinkInstance();
    HSZ service = DdeCreateStringHandle(dde, "NETSCAPE", CP_WINANSI);
    HSZ unknown = DdeCreateStringHandle(dde, "WWW_NoSuchVerb", CP_WINANSI);
    // A topic navigator does not know gets no conversation at all; a handle of 0 is the refusal.
    EXPECT_EQ(DdeConnect(dde, service, unknown, nullptr), 0u);
    HSZ topic = DdeCreateStringHandle(dde, "WWW_RegisterProtocol", CP_WINANSI);
    HCONV conv = DdeConnect(dde, service, topic, nullptr);
    ASSERT_NE(conv, 0u);
    struct Case {
        std::string item;
        UINT format;
        std::string data;
        UINT type;
    };
    // Each row uses the same conversation, so a row also shows that the one before it did not
    // break the connection.
    const Case cases[] = {
        {",", CF_TEXT, "", XTYP_REQUEST},              // arguments that decode to nothing
        {"\"http", CF_TEXT, "", XTYP_REQUEST},         // an unterminated string
        {"\"http\",\"x\"", 7, "\x01\x02", XTYP_POKE},  // data that is not text
        {"\"http\",\"x\"", CF_TEXT, "abc", XTYP_POKE}, // not terminated, unknown verb here
    };
    for (const Case& c : cases) {
        HSZ item = DdeCreateStringHandle(dde, c.item, CP_WINANSI);
        // The length is exactly that of the string, without its closing zero, so "abc" travels as
        // three bytes.
        HDDEDATA got = DdeClientTransaction(c.data.data(), static_cast<DWORD>(c.data.size()), conv,
                                            item, c.format, c.type, 10000, nullptr);
        EXPECT_EQ(got, 0u) << c.item;
        // NOTPROCESSED means that the transaction was turned down, as opposed to running into the
        // ten-second limit.
        EXPECT_EQ(DdeGetLastError(dde), DMLERR_NOTPROCESSED) << c.item;
        DdeFreeStringHandle(dde, item);
    }
    std::string huge(1 << 20, 'x');
    EXPECT_EQ(DdeClientTransaction(huge.data(), static_cast<DWORD>(huge.size()), conv, topic,
                                   CF_TEXT, XTYP_POKE, 10000, nullptr),
              0u);
    // One megabyte of data fails with a different code from the rows above: it is refused as a bad
    // parameter, not as an unprocessed request.
    EXPECT_EQ(DdeGetLastError(dde), DMLERR_INVALIDPARAMETER);
    DdeDisconnect(conv);
    // Navigator still answers.
    EXPECT_TRUE(const_cast<CDDEObject*>(prefetcher->Tracker().Server())->IsNetscapeAnswering());
}

} // namespace
