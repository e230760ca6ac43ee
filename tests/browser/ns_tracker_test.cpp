// The tracker's own rules, without a browser: which windows are Netscape's, which reports
// become records, and what the program answers on its DDE name.
#include "app/options.h"
#include "browser/ns/dde_object.h"
#include "browser/ns/netscape_handler_dlg.h"
#include "browser/ns/prefetcher_ns.h"
#include "platform/base/error.h"
#include "platform/dde/dde_args.h"
#include "platform/desktop/desktop.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "prefetch/browser_event.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

/// Stands in for the prefetcher's hidden window: keeps the records posted to it.
class CRecordSink : public Window {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_TW_BROWSER_EVENT)
            return Window::WindowProc(message, wParam, lParam);
        // The record arrives as a raw pointer with the message, and the receiver owns it: this
        // frees it once the copy is kept.
        std::unique_ptr<CBrowserEvent> record(reinterpret_cast<CBrowserEvent*>(lParam));
        records.push_back(*record);
        return 0;
    }
    std::vector<CBrowserEvent> records;
};

TEST(NsTracker, NetscapeTitles) {
    struct Case {
        const char* title;
        bool netscape;
    };
    // The word counts at the start or the end of a title, in capitals or small letters, but not in
    // the middle, where a page's own title may mention it.
    const Case cases[] = {
        {"Netscape", true},           {"Netscap", false},          {"Home page - Netscape", true},
        {"netscape navigator", true}, {"My Netscape page", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CNsTracker::IsNetscapeTitle(c.title), c.netscape) << c.title;
    // Only the first 260 characters of a title are looked at.
    EXPECT_FALSE(CNsTracker::IsNetscapeTitle(std::string(260, 'x') + "Netscape"));
}

// Five reports give three records. The second open differs from the first only in letter case and
// is dropped, and so is the echo of a GIF. The HTML echo is kept whatever the case of its type,
// and internal/parser counts as a page too.
TEST(NsTracker, RepeatedOpensAndNonHtmlEchoesMakeNoRecords) {
    CRecordSink sink;
    ASSERT_TRUE(sink.Create("sink"));
    CNsTracker tracker;
    ASSERT_TRUE(tracker.Start(sink.Handle()));
    tracker.OpenUrl("http://a/x.html", "", "", "", "", 3, 0);
    tracker.OpenUrl("HTTP://A/X.HTML", "", "", "", "", 3, 0);
    tracker.UrlEcho("http://a/i.gif", "image/gif", "", 3);
    tracker.UrlEcho("http://a/x.html", "TEXT/HTML", "", 3);
    tracker.UrlEcho("http://a/y", "internal/parser", "", 4);
    // Records are posted, not sent, so the sink holds none until the messages are pumped.
    PumpMessages();
    ASSERT_EQ(sink.records.size(), 3u);
    EXPECT_EQ(sink.records[0].kind, CBrowserEvent::NavigateBegin);
    EXPECT_EQ(sink.records[0].browser, 1);
    EXPECT_EQ(sink.records[0].windowId, 3);
    EXPECT_EQ(sink.records[1].kind, CBrowserEvent::NavigateComplete);
    EXPECT_EQ(sink.records[2].url, "http://a/y");
    EXPECT_EQ(sink.records[2].windowId, 4);
}

/// One request from "Netscape" to the program's DDE name; the reply's bytes.
std::string AskProgram(const std::string& service, const char* topic, const std::string& item) {
    DWORD client = 0;
    EXPECT_EQ(DdeInitialize(
                  &client,
                  [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) -> HDDEDATA {
                      return 0;
                  },
                  0, 0),
              DMLERR_NO_ERROR);
    HSZ s = DdeCreateStringHandle(client, service, CP_WINANSI);
    HSZ t = DdeCreateStringHandle(client, topic, CP_WINANSI);
    HSZ i = DdeCreateStringHandle(client, item, CP_WINANSI);
    // Stays when no server takes the name and topic. A conversation whose request brings no data
    // gives a different marker, so the two refusals can be told apart.
    std::string reply = "<no conversation>";
    if (HCONV conv = DdeConnect(client, s, t, nullptr)) {
        HDDEDATA data =
            DdeClientTransaction(nullptr, 0, conv, i, CF_TEXT, XTYP_REQUEST, 5000, nullptr);
        reply = data ? DdeDataBytes(data) : "<none>";
        DdeFreeDataHandle(data);
        DdeDisconnect(conv);
    }
    DdeUninitialize(client);
    return reply;
}

TEST(NsTracker, TheProgramAnswersOpenUrlWithAllBitsSetAndRefusesOtherNames) {
    CRecordSink sink;
    ASSERT_TRUE(sink.Create("sink"));
    CNsTracker tracker;
    ASSERT_TRUE(tracker.Start(sink.Handle()));
    const std::string name = tracker.Server()->ServiceName();
    // A search from position 0 that can only match there, so this checks the prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(name.rfind("TWDDE", 0), 0u);
    std::string item = dde_args::Encode("QCS,QCS,DW,DW,QCS,QCS,CS",
                                        {std::string("http://a/"), std::string(), 9u, 0u,
                                         std::string(), std::string(), std::string()});
    EXPECT_EQ(AskProgram(name, "WWW_OpenURL", item), std::string(4, '\xff'));
    // The length is given because the literal would otherwise end at its first zero byte.
    EXPECT_EQ(AskProgram(name, "WWW_MakingProgress", "1,\"x\",5"), std::string("\0\0", 2));
    EXPECT_EQ(AskProgram(name, "WWW_Exit", ""), "<none>"); // a topic it does not handle
    // A viewer's file is made, empty and private, before its name is given out.
    std::string viewer =
        dde_args::DecodeReply("QCS", AskProgram(name, "WWW_QueryViewer", "\"u\",\"text/x\""))
            .Text(0);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path would fail the regular-file
    // check below.
    ASSERT_EQ(lstat(viewer.c_str(), &info), 0) << viewer;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    unlink(viewer.c_str());
    EXPECT_EQ(AskProgram("TWDDE999", "WWW_OpenURL", item), "<no conversation>");
    PumpMessages();
    // Of all these requests, only the WWW_OpenURL one that reached the server leaves a record. The
    // 9 encoded as the item's third value comes back as the window id.
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].url, "http://a/");
    EXPECT_EQ(sink.records[0].windowId, 9);
}

TEST(NsTracker, TheHandlerDialogComesOncePerRunAndNeverAfterDoNotPrompt) {
    // Default options turn the prompt on again, whatever an earlier test left in the shared
    // object.
    TheOptions().AssignFrom(COptions());
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER,
                           "Software\\Netscape\\Netscape Navigator\\Automation Protocols", &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(key, "http", "other"), ERROR_SUCCESS);
    RegCloseKey(key);
    CRecordSink sink;
    ASSERT_TRUE(sink.Create("sink"));
    {
        CNsTracker tracker;
        tracker.Start(sink.Handle());
        // The registry names another program for http, so the first check posts a record; the
        // second posts nothing, as one tracker reports it once.
        tracker.HandlerCheck();
        tracker.HandlerCheck();
        PumpMessages();
        ASSERT_EQ(sink.records.size(), 1u);
        EXPECT_EQ(sink.records[0].kind, CBrowserEvent::NsOtherHttpHandler);
    }
    int shown = 0;
    // Takes the place of showing the dialog: the callback plays a user who ticks the box and
    // answers No.
    CNetscapeHandlerDlg::SetRunner([&](CNetscapeHandlerDlg& dialog) {
        ++shown;
        dialog.doNotPrompt = true;
        return IDNO;
    });
    CNetscapeHandlerDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDNO);
    EXPECT_FALSE(TheOptions().promptNsHttpHandler);
    // The callback refers to the local counter, so it must not stay installed after this test.
    CNetscapeHandlerDlg::SetRunner(nullptr);
    // The next run does not ask again.
    sink.records.clear();
    // The registry still names the other handler, so the option just turned off is what must keep
    // this new tracker quiet.
    CNsTracker next;
    next.Start(sink.Handle());
    next.HandlerCheck();
    PumpMessages();
    EXPECT_TRUE(sink.records.empty());
    EXPECT_EQ(shown, 1);
}

} // namespace
