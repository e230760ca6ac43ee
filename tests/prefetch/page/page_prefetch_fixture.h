/*
 * Drives the page with a clock that the test moves by hand. Navigate and Tick make a prefetcher
 * work and then call Pump, which delivers the posted notifications first to the relay and then to
 * the page. A test that posts a message or runs a command itself has to call Pump before it looks
 * at what those messages change. The look-up helpers read the tree through its model, by row or by
 * the text shown.
 */
#pragma once
// The Prefetch tab with two prefetchers on scripted loaders. A relay window plays the main
// dialog: it posts every notification on to the page, so the page receives them as it does
// in the program, after the prefetcher has moved on.

#include "platform/desktop/recording_desktop.h"
#include "prefetch/page/page_prefetch.h"
#include "prefetch/page/queue_tree.h"
#include "tests/prefetch/page/qt_test_support.h"
#include "tests/prefetch/prefetch_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tw::test {

class CRelayWindow : public platform::Window {
  public:
    CRelayWindow() { Create("TW test main dialog"); }
    ~CRelayWindow() override { Destroy(); }

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message != WM_TW_UI_NOTIFY)
            return Window::WindowProc(message, wParam, lParam);
        ++relayed;
        // lParam carries a heap message that belongs to whoever receives it. A successful post
        // hands it on to the page; after a failed one nobody else will free it, so it is deleted
        // here.
        if (!platform::PostMessage(target, message, wParam, lParam))
            delete reinterpret_cast<CUiMsg*>(lParam);
        return 0;
    }

    platform::HWND target = 0;
    int relayed = 0;
};

class PagePrefetchFixture : public ::testing::Test {
  protected:
    // The options are reset before the page is built, and the relay knows its target before the
    // prefetchers start, so that whatever they post has somewhere to go.
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        page = std::make_unique<CPagePrefetch>();
        page->resize(640, 480);
        page->show();
        relay.target = page->MessageWindow();
        ie.Start(relay.Handle());
        ns.Start(relay.Handle());
        main.ie = &ie;
        main.ns = &ns;
    }
    // Delivers what is still queued while the page and the relay exist, since the handlers are the
    // ones that free the posted objects.
    void TearDown() override { Pump(); }

    static void Pump() {
        // Handling one message can post another, as the relay does, so this goes on until a call
        // finds nothing left.
        while (platform::PumpMessages() > 0) {
        }
    }
    void Tick(int rounds = 1, CTestPrefetcher* prefetcher = nullptr) {
        for (int i = 0; i < rounds; ++i) {
            // The clock moves before the tick, and the pump inside the loop lets the page see the
            // results of one round before the next begins. Without an argument it is ie that
            // ticks.
            clock->Advance(300);
            (prefetcher ? *prefetcher : ie).OnTick();
            Pump();
        }
    }
    void Navigate(const std::string& url, CTestPrefetcher* prefetcher = nullptr) {
        CTestPrefetcher& p = prefetcher ? *prefetcher : ie;
        p.OnNavigateBegin(CBrowserEvent(CBrowserEvent::NavigateBegin, url));
        p.OnNavigateComplete(CBrowserEvent(CBrowserEvent::NavigateComplete, url));
        Pump();
    }

    CQueueTree& Tree() { return *page->QueueTree(); }
    CQueueModel& Model() { return Tree().Model(); }
    QModelIndex Top(int row) { return Model().index(row, 0); }
    QModelIndex Child(const QModelIndex& parent, int row) { return Model().index(row, 0, parent); }
    std::string Text(const QModelIndex& index) {
        return Model().data(index, Qt::DisplayRole).toString().toStdString();
    }
    int Image(const QModelIndex& index) { return Model().NodeOf(index)->image; }
    std::vector<std::string> Texts(const QModelIndex& parent = {}) {
        std::vector<std::string> texts;
        for (int row = 0; row < Model().rowCount(parent); ++row)
            texts.push_back(Text(Model().index(row, 0, parent)));
        return texts;
    }
    /// The first item (depth first) that shows this text.
    QModelIndex Find(const std::string& text, const QModelIndex& parent = {}) {
        for (int row = 0; row < Model().rowCount(parent); ++row) {
            const QModelIndex index = Model().index(row, 0, parent);
            if (Text(index) == text)
                return index;
            const QModelIndex below = Find(text, index);
            if (below.isValid())
                return below;
        }
        // An invalid index means not found; the level above then goes on with its next row.
        return {};
    }

    // The order of the members matters, as they are destroyed from the last to the first: the
    // prefetchers go before the page, the relay and the web they use, and scopedDesktop goes
    // before the desktop it refers to.
    CTestApp app;
    platform::ScopedManualClock clock;
    ScriptedWeb web;
    CFakeMainDialog main;
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scopedDesktop{desktop};
    CRelayWindow relay;
    std::unique_ptr<CPagePrefetch> page;
    CTestPrefetcher ie{web};
    CTestPrefetcher ns{web};
};

} // namespace tw::test
