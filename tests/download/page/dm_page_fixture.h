#pragma once
// The Download tab over a real download manager whose notifications go to the page's own
// window, message boxes answered by a recording desktop, and modal dialogs played by the
// test through the main dialog double.

#include "download/page/dm_page.h"
#include "download/page/dm_task_list.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/window/window.h"
#include "tests/download/dm_test_support.h"
#include "tests/prefetch/page/qt_test_support.h"

#include <QDialog>
#include <QLocale>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

namespace tw::test {

class DmPageFixture : public dm_test::DmTest {
  protected:
    void SetUp() override {
        DmTest::SetUp();
        // The numbers the page writes follow the locale: one the expectations are written in.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        page = std::make_unique<CDmPage>(nullptr, &manager);
        page->resize(640, 480);
        page->show();
        ASSERT_TRUE(manager.Init(page->MessageWindow(), dm_test::kManagerKey));
        Pump();
    }
    void TearDown() override {
        manager.Shutdown();
        Pump();
        QLocale::setDefault(QLocale::system());
    }

    static void Pump() {
        while (platform::PumpMessages() > 0) {
        }
    }
    /// Adds a task as the engine does for a caller that is not the page.
    int32_t AddTask(const std::string& url, const std::string& file = {}) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = url;
        info.LocalDir = downloadDir;
        info.LocalFile = file;
        return manager.AddTask(info);
    }
    QTreeWidgetItem* Row(int32_t id) const { return page->TaskList()->RowOf(id); }
    std::string RowText(int32_t id, int column) const {
        QTreeWidgetItem* row = Row(id);
        return row != nullptr ? row->text(column).toStdString() : std::string("<no row>");
    }
    DmTaskInfo Snapshot(int32_t id) {
        DmTaskInfo info;
        if (auto task = manager.FindTask(id))
            task->TakeSnapshot(info);
        return info;
    }
    /// The next modal dialog is handed to `play`, which returns its result.
    void PlayNextDialog(std::function<int(QDialog&)> play) { main.onModal = std::move(play); }

    CTestApp app;
    CFakeMainDialog main;
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scoped{desktop};
    CDownloadMgr manager;
    std::unique_ptr<CDmPage> page;
};

} // namespace tw::test
