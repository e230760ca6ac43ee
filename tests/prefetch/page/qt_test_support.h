#pragma once
// What the tests of the Qt pages and dialogs share: the application object and a main
// dialog double that records what the pages ask of it.

#include "platform/base/types.h"
#include "pagekit/main_dialog_api.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>

#include <functional>
#include <string>
#include <vector>

namespace tw::test {

/// The application object of a test (offscreen platform). Make it the first member of a
/// fixture, so that it outlives every widget of the test and is gone before the process
/// ends.
class CTestApp {
  public:
    CTestApp() : app_(argc_, argv_) {}
    // Objects handed to deleteLater (Qt's own animations among them) go before the
    // application does; after it nobody would delete them.
    ~CTestApp() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    CTestApp(const CTestApp&) = delete;
    CTestApp& operator=(const CTestApp&) = delete;

  private:
    int argc_ = 1;
    char name_[12] = "tw-ui-test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_;
};

/// The main dialog as the pages see it. Modal dialogs are handed to `onModal`, which plays
/// the user (fills the dialog and returns its result); without it they are cancelled.
class CFakeMainDialog : public CMainDialogApi {
  public:
    CFakeMainDialog() : previous_(SetMainDialog(this)) {}
    ~CFakeMainDialog() override { SetMainDialog(previous_); }
    CFakeMainDialog(const CFakeMainDialog&) = delete;
    CFakeMainDialog& operator=(const CFakeMainDialog&) = delete;

    int RunModal(QDialog& dialog) override {
        ++modalCount;
        return onModal ? onModal(dialog) : QDialog::Rejected;
    }
    void OnAccelerateNow() override { ++accelerateCount; }
    void OnOptions() override { ++optionsCount; }
    CPrefetcher* PrefetcherIe() override { return ie; }
    CPrefetcher* PrefetcherNs() override { return ns; }
    CPrefetcher* PrefetcherWeb() override { return web; }
    CFilter* Filter() override { return nullptr; }
    bool IsPaused() const override { return paused; }
    void SetPaused(bool value) override { paused = value; }
    platform::HWND MainWindowHandle() const override { return 0; }
    void PostCommand(platform::UINT command) override { commands.push_back(command); }
    void SaveColumnWidths(const std::string& key, QHeaderView&) override {
        savedWidths.push_back(key);
    }
    bool LoadColumnWidths(const std::string& key, QHeaderView&) override {
        loadedWidths.push_back(key);
        return false;
    }
    std::string LayoutKey() const override { return "Software\\Halvane\\Tarnwick\\3.0\\1024x768"; }

    std::function<int(QDialog&)> onModal;
    CPrefetcher* ie = nullptr;
    CPrefetcher* ns = nullptr;
    CPrefetcher* web = nullptr;
    bool paused = false;
    int modalCount = 0;
    int accelerateCount = 0;
    int optionsCount = 0;
    std::vector<platform::UINT> commands;
    std::vector<std::string> savedWidths;
    std::vector<std::string> loadedWidths;

  private:
    CMainDialogApi* previous_;
};

} // namespace tw::test
