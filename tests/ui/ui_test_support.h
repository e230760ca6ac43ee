#pragma once

#include "platform/base/clock.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/window/window.h"
#include "pagekit/base_page.h"
#include "ui/main_dialog/page_list.h"
#include "ui/main_dialog/tarnwick_dlg.h"
#include "ui/tray/toolbar_wnd.h"
#include "ui/main_dialog/tw_tab_ctrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class QLineEdit;

namespace tw::test {

/// The QApplication of a test process (offscreen), made when there is none.
void EnsureApplication();

/// Deletes the application EnsureApplication made, for a test that makes its own: a
/// process holds one application at a time.
void ReleaseApplication();

/// A tab page that counts what the main dialog calls and records the messages routed to
/// its hidden window (it deletes the records it receives, as real pages do).
class FakePage : public CBasePage {
  public:
    struct Message {
        platform::UINT message;
        platform::WPARAM wParam;
        std::string text; ///< the URL of a dropped link or notification record
        uint32_t code = 0;
    };

    FakePage(const QString& text, QWidget* parent, std::vector<std::string>* calls);
    ~FakePage() override;

    void SaveSettings() override { Note("SaveSettings"); }
    void LoadSettings() override { Note("LoadSettings"); }
    bool SaveData() override { return Note("SaveData"), true; }
    bool LoadData() override { return Note("LoadData"), true; }
    void OnTick() override { ++ticks; }
    void OnSecond() override { ++seconds; }
    void OnMinute() override { ++minutes; }
    platform::HWND MessageWindow() const override { return window_.Handle(); }

    int ticks = 0;
    int seconds = 0;
    int minutes = 0;
    std::vector<Message> messages;
    QLineEdit* edit = nullptr;

  private:
    class Receiver : public platform::Window {
      public:
        explicit Receiver(FakePage& page) : page_(page) {}
        ~Receiver() override { Destroy(); }
        platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                     platform::LPARAM lParam) override;

      private:
        FakePage& page_;
    };
    void Note(const std::string& what);

    Receiver window_{*this};
    std::vector<std::string>* calls_;
};

/// A main dialog with fake pages in a fresh home: a recording desktop, the default options,
/// the manual clock. Pages are made by kind; `pages()` gives them in tab order.
class MainDialogTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Creates and initialises the dialog with pages of these kinds.
    void Start(std::vector<PageKind> kinds = {PageKind::Prefetch, PageKind::Performance},
               bool hide = true);
    /// The page list of Start: a fake page per kind, named "Page<kind>". `titled`: the
    /// entries carry their tab text, so every page but the first is made late.
    std::vector<CPageEntry> Entries(const std::vector<PageKind>& kinds, bool titled = false);
    FakePage* Page(PageKind kind) const;
    /// Dispatches the platform messages and Qt events that are pending.
    void Pump();

    platform::RecordingDesktop desktop;
    std::unique_ptr<platform::ScopedDesktop> scopedDesktop;
    std::unique_ptr<platform::ScopedManualClock> clock;
    std::unique_ptr<CTarnwickDlg> dialog;
    std::vector<std::pair<PageKind, FakePage*>> fakes;
    std::vector<std::string> calls;
};

} // namespace tw::test
