/*
 * Runs the real main dialog over fake pages, so that UI tests can see what it calls and sends.
 * SetUp puts a recording desktop and a manual clock in place, then Start builds the dialog, which
 * makes its pages through the factories from Entries. Each factory notes its page in `fakes`,
 * where Page looks it up. Calls from the pages go into one shared list, which keeps their order
 * across pages. Posted messages reach a page's hidden window only while messages are pumped, so a
 * test calls Pump before it looks at them.
 */
#include "tests/ui/ui_test_support.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "pagekit/messages.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tw::test {

namespace {

// Set only when EnsureApplication made the application. One that a test made itself leaves this
// null, and ReleaseApplication then does nothing.
QApplication* sharedApp = nullptr;

} // namespace

void EnsureApplication() {
    if (QApplication::instance() != nullptr)
        return;
    // QApplication keeps references to argc and argv for as long as it lives, so they must outlast
    // this call.
    static int argc = 1;
    static char name[] = "tw_ui_tests";
    static char* argv[] = {name, nullptr};
    sharedApp = new QApplication(argc, argv);
}

void ReleaseApplication() {
    if (sharedApp == nullptr)
        return;
    // Objects handed to deleteLater (Qt's own animations among them) go before their
    // application does; after it nobody would delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete sharedApp;
    sharedApp = nullptr;
}

FakePage::FakePage(const QString& text, QWidget* parent, std::vector<std::string>* calls)
    : CBasePage(text, parent), calls_(calls) {
    auto* layout = new QVBoxLayout(this);
    edit = new QLineEdit(this);
    layout->addWidget(edit);
    window_.Create("fake page " + text.toStdString());
}

FakePage::~FakePage() = default;

void FakePage::Note(const std::string& what) {
    if (calls_ != nullptr)
        calls_->push_back(TabText().toStdString() + "." + what);
}

platform::LRESULT FakePage::Receiver::WindowProc(platform::UINT message, platform::WPARAM wParam,
                                                 platform::LPARAM lParam) {
    // Window housekeeping below WM_USER goes to the base class and is not recorded. WM_COMMAND is
    // let through because the toolbar's buttons arrive that way.
    if (message < platform::WM_USER && message != WM_COMMAND)
        return Window::WindowProc(message, wParam, lParam);
    Message entry{message, wParam, {}, 0};
    if (message == WM_TW_UI_NOTIFY) {
        // lParam carries a record that the receiver owns. The unique_ptr deletes it at the end of
        // the block, so the text is copied out first.
        std::unique_ptr<CUiMsg> msg(reinterpret_cast<CUiMsg*>(lParam));
        entry.text = msg->text;
        entry.code = msg->code;
    } else if (message == WM_TW_DROPPED_LINK) {
        std::unique_ptr<CDroppedLink> link(reinterpret_cast<CDroppedLink*>(lParam));
        entry.text = link->url;
        entry.code = static_cast<uint32_t>(link->code);
    }
    page_.messages.push_back(entry);
    return 0;
}

void MainDialogTest::SetUp() {
    EnsureApplication();
    scopedDesktop = std::make_unique<platform::ScopedDesktop>(desktop);
    clock = std::make_unique<platform::ScopedManualClock>();
    COptions& options = TheOptions();
    // The location is set before the defaults, so the options already point at the test's own
    // settings key.
    options.SetLocation(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main");
    options.SetDefaults();
    options.modemCheckingEnabled = 1;
}

void MainDialogTest::TearDown() {
    // The dialog goes first, while its desktop and clock are still in place. Messages it left
    // behind are then pumped before those two are taken away.
    dialog.reset();
    platform::PumpMessages();
    clock.reset();
    scopedDesktop.reset();
}

std::vector<CPageEntry> MainDialogTest::Entries(const std::vector<PageKind>& kinds, bool titled) {
    std::vector<CPageEntry> entries;
    for (PageKind kind : kinds) {
        const QString name = QString("Page%1").arg(static_cast<int>(kind));
        // The factory may run long after this function has returned, so it captures the kind and
        // the name by value. The page pointer kept in `fakes` does not own the page.
        entries.push_back({kind,
                           [this, kind, name](QWidget* parent) -> CBasePage* {
                               auto* page = new FakePage(name, parent, &calls);
                               fakes.emplace_back(kind, page);
                               return page;
                           },
                           titled ? name : QString()});
    }
    return entries;
}

void MainDialogTest::Start(std::vector<PageKind> kinds, bool hide) {
    dialog = std::make_unique<CTarnwickDlg>(Entries(kinds));
    CTarnwickDlg::Startup startup;
    startup.hideOnStartup = hide;
    ASSERT_TRUE(dialog->Initialize(startup)) << dialog->GetError();
    if (!hide)
        dialog->ShowMain(true);
    Pump();
}

// Gives null for a kind whose factory has not run yet, as for a titled entry whose page is made
// late.
FakePage* MainDialogTest::Page(PageKind kind) const {
    for (const auto& [k, page] : fakes) {
        if (k == kind)
            return page;
    }
    return nullptr;
}

void MainDialogTest::Pump() {
    // Handling a Qt event can post a platform message and the other way round. Three rounds let
    // such chains settle, and a longer one stays pending until the next call.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        platform::PumpMessages();
    }
}

} // namespace tw::test
