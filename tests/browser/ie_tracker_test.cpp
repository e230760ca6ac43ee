// The Internet Explorer tracker within one process: event keys and 3027 as the helper writes
// them, bad keys, a flood, the Internet Explorer 3 announcement through the running object
// table, and the notification when the last browser window quits.
#include "app/options.h"
#include "app/ui_msg.h"
#include "browser/prefetcher_ie.h"
#include "peers/ie/browser_object.h"
#include "platform/base/error.h"
#include "platform/com/running_object_table.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "prefetch/filters/filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

/// Stands in for the main dialog: records the notifications it receives.
class CNotifyRecorder : public Window {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TW_UI_NOTIFY) {
            codes.push_back(static_cast<uint32_t>(wParam));
            // The CUiMsg behind lParam belongs to whoever receives the notification, so the
            // recorder frees it once the code from wParam is stored.
            delete reinterpret_cast<CUiMsg*>(lParam);
        }
        return Window::WindowProc(message, wParam, lParam);
    }
    // Counts repeats instead of answering yes or no, so a test can tell a notification sent once
    // from one sent twice.
    int Count(uint32_t code) const {
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
    std::vector<uint32_t> codes;
};

// Opens the key for reading and never creates it, so asking does not change the answer. A key that
// cannot be opened for whatever reason counts as absent.
bool KeyExists(const std::string& path) {
    HKEY key = 0;
    if (RegOpenKey(HKEY_CURRENT_USER, path, RegAccess::Read, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Walks the two levels under the events branch, one key per browser window and below it one per
// sequence number, and counts only the lower level. Two windows holding one and two events give 3.
// A window key with nothing under it adds 0, so a result of 0 means that no event is left, not
// that the branch itself is gone.
size_t EventKeyCount() {
    size_t count = 0;
    HKEY events = 0;
    if (RegOpenKey(HKEY_CURRENT_USER, kIeEventsBranch, RegAccess::Read, &events) != ERROR_SUCCESS)
        return 0;
    std::vector<std::string> browsers;
    RegListKeys(events, browsers);
    for (const std::string& browser : browsers) {
        HKEY key = 0;
        std::vector<std::string> sequences;
        if (RegOpenKey(events, browser, RegAccess::Read, &key) == ERROR_SUCCESS) {
            RegListKeys(key, sequences);
            RegCloseKey(key);
        }
        count += sequences.size();
    }
    RegCloseKey(events);
    return count;
}

class IeTrackerTest : public ::testing::Test {
  protected:
    // Options and filter are shared by the whole process, so they are put back first, or an
    // earlier test's settings would leak in. The notification window has to exist before the
    // tracker starts, because Start takes its handle.
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        SetTheFilter(nullptr);
        ASSERT_TRUE(notify.Create("main dialog"));
        ASSERT_TRUE(tracker.Start(notify.Handle())) << tracker.GetError();
    }

    /// What the helper of window `w` does for one browser event.
    bool Fire(HWND w, DWORD& sequence, DWORD code, const std::string& url = {}) {
        // Posting only queues the message. Pumping here lets the tracker take the event before the
        // caller checks anything. The sequence belongs to the caller, one per window, and moves on
        // with each posted event.
        bool posted = PostIeEvent(w, sequence, code, url);
        PumpMessages();
        return posted;
    }

    // Declared before the tracker, so it is destroyed after it: the window that receives the
    // notifications outlives their sender.
    CNotifyRecorder notify;
    CPrefetcherIe tracker;
};

// Uses no fixture, because the leftover key must be written before a tracker exists. Start is not
// called either: constructing the tracker is enough to remove the whole branch.
TEST(IeTrackerStart, StaleEventKeysGoBeforeAnyNewEvent) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, IeEventKeyPath(0xabc, 7), &key), ERROR_SUCCESS);
    RegSetDword(key, "Command", kIeBeforeNavigate);
    RegCloseKey(key);
    CPrefetcherIe tracker;
    EXPECT_FALSE(KeyExists(kIeEventsBranch));
}

// Uses no fixture, since that would start a tracker and give the helper a program to find. The
// refused event must not use up a sequence number, hence the check for 0.
TEST(IeTrackerStart, WithoutTheProgramTheHelperWritesNothing) {
    DWORD sequence = 0;
    EXPECT_EQ(FindMainProgram(), 0u);
    EXPECT_FALSE(PostIeEvent(0x1234, sequence, kIeBeforeNavigate, "http://a.test/"));
    EXPECT_EQ(sequence, 0u);
    EXPECT_FALSE(KeyExists(kIeEventsBranch));
}

TEST_F(IeTrackerTest, EventKeysDriveTheBusyFlagAndThePrefetcher) {
    EXPECT_EQ(FindMainProgram(), tracker.Handle());
    DWORD sequence = 0;
    HWND w = 0xa01c2;
    // Posted directly and not through Fire, so the key can be seen in the registry between the
    // write and the pump that makes the tracker take it.
    ASSERT_TRUE(PostIeEvent(w, sequence, kIeBeforeNavigate, "http://site.test/index.html"));
    EXPECT_EQ(sequence, 1u);
    // Both parts of the path are eight hexadecimal digits padded with zeros: window 0xa01c2
    // becomes 000a01c2, and the first event is 00000001.
    std::string key = std::string(kIeEventsBranch) + "\\000a01c2\\00000001";
    EXPECT_TRUE(KeyExists(key));
    PumpMessages();
    EXPECT_FALSE(KeyExists(key));
    EXPECT_EQ(tracker.TakenEventCount(kIeBeforeNavigate), 1u);
    // The window is no process's: the test stands in for its browser, so it is not asked.
    ASSERT_EQ(tracker.EventBrowsers().size(), 1u);
    EXPECT_TRUE(tracker.EventBrowsers()[0]->busy);

    Fire(w, sequence, kIeNavigateComplete, "http://site.test/index.html");
    Fire(w, sequence, kIeDocumentComplete, "http://site.test/index.html");
    EXPECT_FALSE(tracker.EventBrowsers()[0]->busy);
    // Three events for one address make one root and one page loaded by the user, not one for each
    // event.
    EXPECT_EQ(tracker.GetRoots().GetCount(), 1u);
    EXPECT_EQ(tracker.GetPagesLoadedByUser(), 1u);
    // A DocumentComplete without a URL is still an event, with an empty URL.
    Fire(w, sequence, kIeDocumentComplete);
    EXPECT_EQ(tracker.TakenEventCount(kIeDocumentComplete), 2u);
    // One event posted directly and three through Fire make 4.
    EXPECT_EQ(sequence, 4u);
    EXPECT_EQ(EventKeyCount(), 0u);
}

TEST_F(IeTrackerTest, QuittingTheLastWindowTellsTheDialogOnce) {
    // Each window numbers its own events, so two windows need two counters.
    DWORD first = 0, second = 0;
    Fire(1001, first, kIeBeforeNavigate, "http://site.test/a");
    Fire(1002, second, kIeBeforeNavigate, "http://site.test/b");
    ASSERT_EQ(tracker.EventBrowsers().size(), 2u);
    Fire(1001, first, kIeQuit);
    EXPECT_EQ(notify.Count(ui_code::IeGone), 0);
    ASSERT_EQ(tracker.EventBrowsers().size(), 1u);
    // The window that quit between BeforeNavigate2 and DocumentComplete holds nothing back.
    Fire(1002, second, kIeQuit);
    EXPECT_EQ(notify.Count(ui_code::IeGone), 1);
    EXPECT_TRUE(tracker.EventBrowsers().empty());
    EXPECT_FALSE(tracker.IsBrowserBusy());
}

TEST_F(IeTrackerTest, BadEventKeysAndAFloodLeaveNothingBehind) {
    struct Case {
        const char* name;
        bool writeKey;
        bool command;
        DWORD commandType;
        DWORD urlType;
        size_t urlSize;
        bool taken;
    };
    // The tracker is kept across the rows, so its browser count adds up. The only row that is
    // taken must stay last, or the rows after it would find 1 where they expect 0.
    const Case cases[] = {
        {"no key at all", false, false, REG_DWORD, REG_SZ, 0, false},
        {"no Command", true, false, REG_DWORD, REG_SZ, 10, false},
        {"Command as text", true, true, REG_SZ, REG_SZ, 10, false},
        {"a 1 MB Url", true, true, REG_DWORD, REG_SZ, 1 << 20, false},
        {"a Url as a number", true, true, REG_DWORD, REG_DWORD, 4, true},
    };
    HWND w = 0x5000;
    for (const Case& c : cases) {
        ++w;
        if (c.writeKey) {
            HKEY key = 0;
            ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, IeEventKeyPath(w, 1), &key), ERROR_SUCCESS);
            DWORD code = kIeBeforeNavigate;
            if (c.command && c.commandType == REG_DWORD)
                RegSetDword(key, "Command", code);
            // The value has the right name but the wrong type, and the type alone is enough for
            // the event to be refused.
            if (c.command && c.commandType == REG_SZ)
                RegSetString(key, "Command", "1");
            std::string url = "http://x.test/" + std::string(c.urlSize, 'a');
            if (c.urlType == REG_SZ)
                RegSetString(key, "Url", url);
            else
                RegSetDword(key, "Url", 7);
            RegCloseKey(key);
        }
        // Posts the message by hand, with the window in wParam and the sequence number in lParam,
        // because PostIeEvent would write a well-formed key of its own.
        ASSERT_TRUE(PostMessage(tracker.Handle(), WM_TW_IE4_EVENT, w, 1));
        PumpMessages();
        // The key has to go whether or not the event was accepted, otherwise refused events would
        // pile up in the registry.
        EXPECT_FALSE(KeyExists(IeEventKeyPath(w, 1))) << c.name;
        EXPECT_EQ(tracker.EventBrowsers().size(), c.taken ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(tracker.GetRoots().GetCount(), 0u);

    // Ten thousand messages that name no key: no key made, no window remembered.
    for (DWORD i = 0; i < 10000; ++i)
        PostMessage(tracker.Handle(), WM_TW_IE4_EVENT, 0x9000 + i, i);
    PumpMessages();
    // The one browser is window 0x5005 from the last row. The flood used handles from 0x9000 up,
    // so none of its windows can be mistaken for it.
    EXPECT_EQ(tracker.EventBrowsers().size(), 1u);
    EXPECT_EQ(EventKeyCount(), 0u);
}

TEST_F(IeTrackerTest, AnInternetExplorer3BrowserIsClaimedOnceAndFollowedThroughItsEvents) {
    ComPtr<CIeBrowserObject> browser(new CIeBrowserObject);
    ASSERT_TRUE(browser->Open());
    IDispatch* automation = static_cast<IDispatch*>(browser.Get());
    // The announcement comes with the first document, after its NavigateComplete (its
    // images may still be loading): the page shown is the window's first navigation, and
    // becomes a root.
    browser->SetLocation("http://site.test/first.html");
    browser->SetBusy(true);
    ASSERT_EQ(AnnounceBrowser(automation, browser->Frame()), S_OK);
    PumpMessages();
    browser->SetBusy(false);
    EXPECT_EQ(tracker.AutomationBrowserCount(), 1u);
    EXPECT_EQ(browser->SinkCount(), 1u);
    ASSERT_EQ(tracker.GetRoots().GetCount(), 1u);
    EXPECT_EQ(tracker.GetPagesLoadedByUser(), 1u);

    // The claim revoked the registration, so the next page of the window announces it again;
    // the tracker knows the object and only revokes.
    ComPtr<IRunningObjectTable> table;
    GetRunningObjectTable(0, table.Receive());
    ComPtr<IMoniker> name;
    std::u16string item = Utf16FromUtf8(BrowserMonikerItem(browser->Frame()));
    CreateItemMoniker(u"!", item.c_str(), name.Receive());
    EXPECT_EQ(table->IsRunning(name.Get()), S_FALSE);
    ASSERT_EQ(AnnounceBrowser(automation, browser->Frame()), S_OK);
    EXPECT_EQ(AnnounceBrowser(automation, browser->Frame()), S_FALSE); // already registered
    PumpMessages();
    EXPECT_EQ(tracker.AutomationBrowserCount(), 1u);
    EXPECT_EQ(table->IsRunning(name.Get()), S_FALSE);

    browser->SetBusy(true);
    EXPECT_TRUE(tracker.IsBrowserBusy());
    browser->SetBusy(false);
    EXPECT_FALSE(tracker.IsBrowserBusy());
    ASSERT_TRUE(browser->FireBeforeNavigate("http://site.test/ie3.html", true));
    browser->FireNavigateComplete("http://site.test/ie3.html", true);
    PumpMessages();
    // The second announcement of the known window added nothing; the sink brought this one.
    EXPECT_EQ(tracker.GetRoots().GetCount(), 2u);
    EXPECT_EQ(tracker.GetPagesLoadedByUser(), 2u);
    browser->Close();
}

} // namespace
