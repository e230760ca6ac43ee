// tw_screenshots DIR: pictures of every tab and dialog of the program, from real windows,
// with a short browsing session behind them (the demo web site on 127.0.0.1) so that the
// queue and the statistics are not empty. `./run screenshots DIR` runs it under Xvfb.
#include "app/lib_registry.h"
#include "app/options.h"
#include "app/ui_msg.h"
#include "prefetch/browser_event.h"
#include "prefetch/queue/prefetch_url.h"
#include "prefetch/prefetcher.h"
#include "tools/demo/site_server.h"
#include "pagekit/base_page.h"
#include "pagekit/screenshot_list.h"
#include "ui/startup/first_instance.h"
#include "ui/startup/tarnwick_app.h"
#include "ui/main_dialog/tarnwick_dlg.h"
#include "ui/main_dialog/tw_tab_ctrl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QThread>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kSessionLimitMs = 45000;
constexpr int kSmallWidth = 400;
constexpr int kSmallHeight = 320;

/// Runs Qt's loop (which drives the program's timer) until `done` or the limit.
bool RunUntil(const std::function<bool()>& done, int limitMs) {
    // The limit is tested only after done() has said no, so a condition that already holds wins
    // even with a limit of 0. It is tested between passes, so the wait can overrun by about one
    // pass and its sleep.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        // processEvents returns as soon as nothing is pending, and 50 ms only caps a busy pass.
        // The sleep after it keeps an idle wait from spinning the processor.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// The condition never holds, so this takes the whole time given. A plain sleep would not do:
// resizes, paints and posted messages are handled only while the loop turns.
void Settle(int ms = 300) {
    RunUntil([] { return false; }, ms);
}

/// The session's browser: the prefetcher learns of a navigation as a tracker tells it.
void Navigate(CPrefetcher& prefetcher, const std::string& url) {
    for (int kind : {CBrowserEvent::NavigateBegin, CBrowserEvent::NavigateComplete}) {
        // The event travels as a raw pointer inside the message. Once posted it belongs to the
        // receiving side; if posting fails nobody else has it, so it is freed here.
        auto* event = new CBrowserEvent(kind, url);
        if (!platform::PostMessage(prefetcher.Handle(), WM_TW_BROWSER_EVENT, 0,
                                   reinterpret_cast<platform::LPARAM>(event)))
            delete event;
        Settle(200);
    }
}

/// A page the prefetcher loaded (not the home page): what the user clicks next.
std::string LoadedPage(const CPrefetcher& prefetcher, const std::string& home) {
    // Takes the first match in the order of GetUrls. An empty string means that none qualified,
    // and BrowsingSession then leaves out the second visit.
    for (const CPrefetchUrl* url : prefetcher.GetUrls()) {
        if (url->state == UrlState::Done && !url->failed && url->isPage && url->url != home)
            return url->url;
    }
    return {};
}

bool Save(QWidget& widget, const QString& path) {
    // The grab below reads pixels from the screen, so a window lying on top would end up in the
    // picture.
    widget.raise();
    Settle(150);
    QPixmap picture;
    if (QScreen* screen = widget.screen())
        picture = screen->grabWindow(widget.winId());
    // Falls back to letting Qt render the widget itself when the screen gave nothing or far too
    // little: for a widget 400 wide, a picture less than 200 wide is thrown away.
    if (picture.isNull() || picture.width() < widget.width() / 2)
        picture = widget.grab();
    const bool saved = picture.save(path, "PNG");
    std::printf("  %s %s (%dx%d)\n", saved ? "wrote" : "FAILED", qPrintable(path), picture.width(),
                picture.height());
    return saved;
}

/// Shows a window at its default size and at 400 x 320 and pictures both.
bool ShootBothSizes(QWidget& widget, const QString& dir, const QString& name) {
    // popup() places and shows the menu and returns at once, whereas exec() would block here until
    // somebody chose an entry.
    if (auto* menu = qobject_cast<QMenu*>(&widget))
        menu->popup(QPoint(40, 40));
    else
        widget.show();
    Settle();
    bool ok = Save(widget, dir + "/" + name + ".png");
    if (qobject_cast<QMenu*>(&widget) == nullptr) {
        // A widget with a larger minimum or a fixed size, as the splash has, does not shrink to
        // this, so the file name gives the size asked for and not always the size pictured.
        widget.resize(kSmallWidth, kSmallHeight);
        Settle();
        // Save stands before "&& ok" so that an earlier failure is remembered without skipping
        // this picture. The other loops here use the same order.
        ok = Save(widget, dir + "/" + name + "-400x320.png") && ok;
    }
    widget.hide();
    return ok;
}

// Has to run before InitInstance, because ReadOptions loads its values from this same "Main" key.
// They are written to the current user's settings and stay there after the run.
void PrepareRegistry() {
    CLibRegistry key;
    // The Internet Explorer stand-in's class, so that the program makes its prefetcher.
    if (key.Open(platform::HKEY_CLASSES_ROOT, "InternetExplorer.Application\\CLSID", true, false))
        key.WriteText("", "{0002DF01-0000-0000-C000-000000000046}");
    if (key.Open(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main", true, false)) {
        key.WriteFlag("Hide on startup", false);
        key.WriteFlag("Show ToolBar", true);
        key.WriteFlag("Run on startup", false);
        key.WriteFlag("Modem checking enabled", false);
    }
#ifdef TW_HAVE_BOOKMARK_PAGE
    PrepareBookmarkScreenshots();
#endif
}

QPalette DarkPalette() {
    QPalette dark;
    const QColor window(0x2d, 0x2d, 0x30), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8);
    const QColor grey(0x80, 0x80, 0x80);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, grey);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Light, window.lighter(150));
    dark.setColor(QPalette::Midlight, window.lighter(125));
    dark.setColor(QPalette::Mid, window.darker(120));
    dark.setColor(QPalette::Dark, window.darker(150));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, grey);
    return dark;
}

bool BrowsingSession(CTarnwickDlg& dialog, CSiteServer& server) {
    // The engine starts once the main window has shown, from the event loop.
    RunUntil([&] { return dialog.PrefetcherIe() != nullptr; }, kSessionLimitMs);
    CPrefetcher* prefetcher = dialog.PrefetcherIe();
    if (prefetcher == nullptr)
        return false;
    const std::string home = server.BaseUrl() + "/index.html";
    Navigate(*prefetcher, home);
    RunUntil([&] { return prefetcher->GetPagesLoadedByProgram() >= 6; }, kSessionLimitMs);
    const std::string clicked = LoadedPage(*prefetcher, home);
    if (!clicked.empty())
        Navigate(*prefetcher, clicked); // a prefetched hit for the statistics
    Settle(2500);
    std::printf("session: %u pages prefetched, %u opened, %u hits\n",
                prefetcher->GetPagesLoadedByProgram(), prefetcher->GetPagesLoadedByUser(),
                prefetcher->GetPrefetchedHits());
    return true;
}

bool ShootMainWindow(CTarnwickDlg& dialog, const QString& dir) {
    bool ok = true;
    const QSize normal(CTarnwickDlg::kDefaultWidth, CTarnwickDlg::kDefaultHeight);
    // The first root of the queue open, so the pictures show what lies below it.
    for (QTreeView* tree : dialog.findChildren<QTreeView*>()) {
        // Only trees on the tab now showing count as visible. The row test comes first because
        // index(0, 0) of an empty model is invalid.
        if (tree->isVisible() && tree->model() != nullptr && tree->model()->rowCount() > 0)
            tree->expand(tree->model()->index(0, 0));
    }
    for (int tab = 0; tab < dialog.TabCtrl()->count(); ++tab) {
        dialog.TabCtrl()->setCurrentIndex(tab);
        // Tab texts may carry a mnemonic mark: "&Queue" would give "main-queue".
        const QString name = "main-" + dialog.TabCtrl()->tabText(tab).toLower().remove('&');
        // Needed on each turn, since the previous tab left the window at the small size.
        dialog.resize(normal);
        Settle();
        ok = Save(dialog, dir + "/" + name + ".png") && ok;
        dialog.resize(kSmallWidth, kSmallHeight);
        Settle();
        ok = Save(dialog, dir + "/" + name + "-400x320.png") && ok;
    }
    // ExitInstance later has the dialog save its window placement, so the small size must not be
    // the last one set.
    dialog.resize(normal);
    return ok;
}

bool ShootList(const QString& dir) {
    CScreenshotList list;
    AddShellScreenshots(list);
#ifdef TW_HAVE_OPTIONS_DLG
    AddOptionsScreenshots(list);
#endif
#ifdef TW_HAVE_PERFORMANCE_PAGE
    AddPerformanceScreenshots(list);
#endif
#ifdef TW_HAVE_PREFETCH_PAGE
    AddPrefetchScreenshots(list);
#endif
#ifdef TW_HAVE_OPTIMIZE_PAGE
    AddOptimizeScreenshots(list);
#endif
#ifdef TW_HAVE_MODEM_PAGE
    AddMonitorScreenshots(list);
#endif
#ifdef TW_HAVE_DIAGNOSE_PAGE
    AddDiagnoseScreenshots(list);
#endif
#ifdef TW_HAVE_DOWNLOAD_PAGE
    AddDownloadScreenshots(list);
#endif
#ifdef TW_HAVE_DOWNLOAD_DIALOGS
    AddDownloadDialogScreenshots(list);
#endif
#ifdef TW_HAVE_BOOKMARK_PAGE
    AddBookmarkScreenshots(list);
#endif
    bool ok = true;
    for (const CScreenshot& shot : list.Entries()) {
        // Each widget is built only when its turn comes and destroyed at the end of the turn, so
        // no two listed windows are up together. The pointer owns it, so a listed widget must not
        // delete itself.
        std::unique_ptr<QWidget> widget = shot.build();
        ok = ShootBothSizes(*widget, dir, QString::fromStdString(shot.file)) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tw_screenshots DIR\n");
        return 2;
    }
    const QString dir = QDir(argv[1]).absolutePath();
    QDir().mkpath(dir);
    PrepareRegistry();
    CFirstInstance first;
    if (first.Acquire() != CFirstInstance::Outcome::First) {
        std::fprintf(stderr, "tw_screenshots: another program runs in this home\n");
        return 1;
    }
    int appArgc = 1;
    CTarnwickApp app(appArgc, argv, first);
    // TW_SCREENSHOTS_DARK=1: the pictures under a dark palette, as a dark desktop theme
    // gives it, to see that every text stays readable.
    if (const char* dark = std::getenv("TW_SCREENSHOTS_DARK"); dark != nullptr && *dark == '1')
        QApplication::setPalette(DarkPalette());
    if (!app.InitInstance())
        return 1;
    CSiteServer server;
    if (!server.Start(TW_SOURCE_DIR "/tests/fixtures/http_server.py",
                      TW_SOURCE_DIR "/tools/demo/site")) {
        std::fprintf(stderr, "tw_screenshots: %s\n", server.GetError().c_str());
        return 1;
    }
    CTarnwickDlg& dialog = *app.MainDlg();
    dialog.ShowMain(true);
    if (!BrowsingSession(dialog, server))
        std::fprintf(stderr, "tw_screenshots: no prefetcher: the queue stays empty\n");
    bool ok = ShootMainWindow(dialog, dir);
    ok = ShootList(dir) && ok;
    server.Stop();
    app.ExitInstance();
    return ok ? 0 : 1;
}
