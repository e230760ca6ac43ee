// The commands of the tray menu and the toolbar, and the modal dialogs they open.
#include "ui/main_dialog/tarnwick_dlg.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "optimize/hosts_thread.h"
#include "platform/desktop/browser_finder.h"
#include "platform/desktop/desktop.h"
#include "prefetch/prefetcher.h"
#include "resources/string_table.h"
#include "ui/main_dialog/about_dlg.h"
#include "ui/main_dialog/browser_start.h"
#include "pagekit/base_page.h"
#include "pagekit/messages.h"
#include "ui/main_dialog/help_file.h"
#include "ui/tray/toolbar_wnd.h"
#include "ui/tray/tray_menu.h"
#include "ui/version.h"

#ifdef TW_HAVE_PREFETCH_PAGE
#include "prefetch/page/dialogs/accelerate_now_dlg.h"
#endif
#ifdef TW_HAVE_OPTIONS_DLG
#include "ui/options/options_dlg.h"
#endif

#include <QApplication>
#include <QDialog>

#include <algorithm>

namespace {

// Puts a failure text from the string table in front of the reason for it: text 226 and the error
// "no handler" give the text, then ": no handler".
std::string Joined(unsigned textId, const std::string& reason) {
    return resources::LoadString(textId) + ": " + reason;
}

} // namespace

// Runs each command at once, on the caller's stack. An id without a case is ignored, so a new menu
// or toolbar command does nothing until it has one here.
void CTarnwickDlg::OnCommand(platform::UINT id) {
    switch (id) {
    case cmd::About: {
        // The dialog lives on the stack: RunModal returns only once it is closed, so nothing has
        // to be freed.
        CAboutDlg about(this);
        RunModal(about);
        break;
    }
    case cmd::Help:
        OpenWithDesktop(HelpFilePath(), 245);
        break;
    case cmd::Options:
    case cmd::ToolbarOptions:
        OnOptions();
        break;
    case cmd::HomePage:
    case cmd::Update:
        OpenWithDesktop(kHomePageUrl, 226);
        break;
    case cmd::StartIe:
        StartInternetExplorer();
        break;
    case cmd::StartChromium:
        StartWebBrowser("chromium");
        break;
    case cmd::StartFirefox:
        StartWebBrowser("firefox");
        break;
    case cmd::StartNetscape:
        StartNetscape();
        break;
    case cmd::PauseResume:
        TogglePause();
        break;
    case cmd::ToggleMain:
        // The flag is passed as the wish: hidden_ true shows the window, false hides it. A window
        // that is merely covered by others is not hidden, so the command sends it to the tray.
        ShowMain(hidden_);
        break;
    case cmd::ToggleToolbar:
        ToggleToolbar();
        break;
    case cmd::Close:
        // closing_ is set before the quit is posted: from here on closeEvent accepts and a
        // minimize no longer hides to the tray. PostQuitMessage only queues the end, so the timer
        // pass is switched off for the messages still handled before it.
        closing_ = true;
        timerPass_.SetEnabled(false);
        platform::PostQuitMessage(0);
        break;
    case cmd::TrayMenu:
        ShowTrayMenu();
        break;
    case cmd::ToolbarDownload:
        // The page is brought to the front before it gets the command, so that what the command
        // opens there is in view.
        BringPageForward(PageKind::Download);
        ForwardToPage(PageKind::Download, WM_COMMAND, cmd::DownloadNew, 0);
        break;
    case cmd::ToolbarAccelerate:
        // Unlike the two download commands, this one leaves the main window as it is, hidden or
        // not.
        ForwardToPage(PageKind::Prefetch, WM_COMMAND, cmd::AccelerateNow, 0);
        break;
    case cmd::ToolbarMain:
        ShowMain(true);
        break;
    case cmd::ToolbarViewZip:
        BringPageForward(PageKind::Download);
        ForwardToPage(PageKind::Download, WM_COMMAND, cmd::ViewZip, 0);
        break;
    default:
        break;
    }
}

// Queues the command instead of calling OnCommand, so the caller finishes its own work before the
// command runs.
void CTarnwickDlg::PostCommand(platform::UINT command) {
    platform::PostMessage(Handle(), WM_COMMAND, command, 0);
}

// Counts nested boxes; each opening call needs its closing one. With two open the depth is 2,
// closing one leaves 1 and the toolbar stays disabled, closing the other gives 0 and enables it. A
// surplus close stays at 0, so the next opening still counts as 1.
void CTarnwickDlg::SetModal(bool open) {
    modalDepth_ = std::max(0, modalDepth_ + (open ? 1 : -1));
    if (toolbar_ != nullptr)
        toolbar_->setEnabled(modalDepth_ == 0);
}

// exec() runs an event loop of its own, so messages and timers go on being handled inside this
// call, and members may have changed when it returns.
int CTarnwickDlg::RunModal(QDialog& dialog) {
    SetModal(true);
    int result = QDialog::Rejected;
    // An exception from the dialog is stopped here and counts as Rejected. If it got past,
    // SetModal(false) would be skipped and the toolbar would stay disabled.
    try {
        result = dialog.exec();
    } catch (...) {
        result = QDialog::Rejected;
    }
    SetModal(false);
    return result;
}

// A call that changes nothing returns early, so the prefetchers and pages hear of real changes
// only. paused_ is set first because UpdateTrayTexts reads it.
void CTarnwickDlg::SetPaused(bool paused) {
    if (paused == paused_)
        return;
    paused_ = paused;
    ApplyPrefetcherState();
    UpdateTrayTexts();
    // pages_ holds only the pages made so far; one made later is not reached by this loop and has
    // to be given the state when it is made.
    for (CBasePage* page : pages_)
        page->SetRunning(!paused_);
}

// Has to run after each change of paused_, hidden_ or the toolbar's visibility, since the menu
// texts are derived from them here. The last two arguments tell whether the toolbar is visible and
// whether there is one at all.
void CTarnwickDlg::UpdateTrayTexts() {
    if (trayMenu_) {
        trayMenu_->UpdateTexts(paused_, hidden_, toolbar_ != nullptr && toolbar_->isVisible(),
                               toolbar_ != nullptr);
    }
    // Outside the check for the menu: the icon's look follows the pause even while there is no
    // menu.
    taskBar_.ShowLook(paused_ ? kPausedLook : kTrayLook);
}

void CTarnwickDlg::ShowMain(bool show) {
    if (!show) {
        HideToTray();
        return;
    }
    hidden_ = false;
    // A plain show() would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    else
        QWidget::show();
    raise();
    activateWindow();
    // This object is both a Qt widget and a platform window, so the visible state is passed on to
    // both, here and in HideToTray.
    platform::ShowWindow(Handle(), true);
    UpdateTrayTexts();
}

// hidden_ is set before the texts are updated, as they depend on it.
void CTarnwickDlg::HideToTray() {
    hidden_ = true;
    hide();
    platform::ShowWindow(Handle(), false);
    UpdateTrayTexts();
}

void CTarnwickDlg::ToggleToolbar() {
    if (toolbar_ == nullptr)
        return;
    COptions& options = TheOptions();
    // The option decides, not what is on the screen: any value but 0 becomes 0 and hides the
    // toolbar, 0 becomes 1 and shows it. The change is made in memory; this method does not write
    // it to the settings.
    options.showToolBar = options.showToolBar ? 0 : 1;
    toolbar_->setVisible(options.showToolBar != 0);
    UpdateTrayTexts();
}

void CTarnwickDlg::OpenWithDesktop(const std::string& target, unsigned failureTextId) {
    std::string error;
    if (!platform::Desktop::Current().Open(target, error))
        ShowMessage(Joined(failureTextId, error), platform::MB_ICONERROR);
}

// Two failures are told apart: no program registered gives a warning with the caller's text and
// `path` is not used; a program that does not start gives an error with the reason.
void CTarnwickDlg::StartBrowser(bool registered, const std::string& path,
                                const std::string& missingText) {
    if (!registered) {
        ShowMessage(missingText, platform::MB_ICONWARNING);
        return;
    }
    std::string error;
    if (!StartBrowserProgram(path, error))
        ShowMessage(error, platform::MB_ICONERROR);
}

void CTarnwickDlg::StartInternetExplorer() {
    std::string path;
    const bool registered = InternetExplorerProgram(path);
    StartBrowser(registered, path,
                 tr("Internet Explorer is not installed: the registry names no program for it.")
                     .toStdString());
}

void CTarnwickDlg::StartNetscape() {
    std::string path;
    const bool registered = NetscapeProgram(path);
    StartBrowser(registered, path, resources::LoadString(113));
}

void CTarnwickDlg::StartWebBrowser(const std::string& key) {
    const platform::InstalledBrowser browser = platform::CBrowserFinder().Find(key);
    if (!browser.Installed()) {
        ShowMessage(tr("%1 is not installed: no application entry of the desktop names it.")
                        .arg(QString::fromStdString(browser.name))
                        .toStdString(),
                    platform::MB_ICONWARNING);
        return;
    }
    std::string error;
    if (!platform::StartInstalledBrowser(browser, error))
        ShowMessage(error, platform::MB_ICONERROR);
}

void CTarnwickDlg::ShowTrayBrowsers() {
    if (!trayMenu_)
        return;
    std::vector<CTrayMenu::Browser> shown;
    for (const platform::InstalledBrowser& browser : platform::CBrowserFinder().Find()) {
        // The "chromium" key gets its own command and every other key the Firefox one, so a
        // further browser in the finder's list needs a case here.
        shown.push_back({browser.key == "chromium" ? cmd::StartChromium : cmd::StartFirefox,
                         browser.name, browser.Installed()});
    }
    // Only the lookups' results count here; the path they fill in is not used.
    std::string path;
    shown.push_back({cmd::StartIe, "Internet Explorer", InternetExplorerProgram(path)});
    shown.push_back({cmd::StartNetscape, "Netscape Navigator", NetscapeProgram(path)});
    trayMenu_->ShowBrowsers(shown);
}

// "/start=c" (Chromium), "/start=f" (Firefox), "/start=i" (Internet Explorer) and "/start=n"
// (Netscape Navigator); a longer name ("/start=firefox") counts by its first letter.
void CTarnwickDlg::RunStartCommands(const std::string& commandLine) {
    // Lower case makes "/START=I" count too. The four tests are independent: "/start=n /start=c"
    // starts both, Chromium first, as the order here decides.
    const QString line = QString::fromStdString(commandLine).toLower();
    if (line.contains("/start=c"))
        StartWebBrowser("chromium");
    if (line.contains("/start=f"))
        StartWebBrowser("firefox");
    if (line.contains("/start=i"))
        StartInternetExplorer();
    if (line.contains("/start=n"))
        StartNetscape();
}

void CTarnwickDlg::OnAccelerateNow() {
    const COptions& options = TheOptions();
    // An engine is usable when it exists and is not disabled in the options; the web one also
    // needs a browser in touch. With none usable, message 352 appears and the dialog does not
    // open.
    const bool ieUsable = prefetcherIe_ && !options.disableIePrefetching;
    const bool nsUsable = prefetcherNs_ && !options.disableNsPrefetching;
    const bool webUsable =
        prefetcherWeb_ && prefetcherWeb_->IsBrowserInTouch() && !options.disableWebPrefetching;
    if (!ieUsable && !nsUsable && !webUsable) {
        ShowMessageId(352, platform::MB_OK, platform::MB_ICONWARNING);
        return;
    }
#ifdef TW_HAVE_PREFETCH_PAGE
    CAccelerateNowDlg dialog(this);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    CPrefetcher* prefetcher = dialog.UseWeb()  ? prefetcherWeb_.get()
                              : dialog.UseIe() ? prefetcherIe_.get()
                                               : prefetcherNs_.get();
    // The dialog's choice may name an engine that does not exist. The first usable one then takes
    // its place: Internet Explorer, Netscape, web. The test before the dialog made sure that there
    // is one.
    if (prefetcher == nullptr)
        prefetcher = ieUsable   ? prefetcherIe_.get()
                     : nsUsable ? prefetcherNs_.get()
                                : prefetcherWeb_.get();
    if (!prefetcher->AccelerateNow(dialog.Url(), dialog.Depth(), dialog.SameServerOnly()))
        ShowMessage(Joined(220, prefetcher->GetError()), platform::MB_ICONERROR);
#endif
}

void CTarnwickDlg::OnOptions() {
    TheOptions().Validate();
#ifdef TW_HAVE_OPTIONS_DLG
    COptionsDlg dialog(TheOptions(), lastOptionsPage_, this);
    const int result = RunModal(dialog);
    // Kept on Cancel too, so the dialog opens next time on the page last seen.
    lastOptionsPage_ = dialog.ActivePage();
    if (result != QDialog::Accepted)
        return;
    // Copied before AssignFrom overwrites them, to be compared with the new values below.
    const std::string hostsFile = TheOptions().hostsFile;
    const bool hostsOptimizer = TheOptions().useHostsOptimizer != 0;
    TheOptions().AssignFrom(dialog.Result());
    mayWriteOptions_ = true; // the user has chosen: from now on the settings are written
    SaveOptions();
    ApplySettings();
    // The hosts worker reads its file's name as it starts.
    if (engineStarted_ && (TheOptions().hostsFile != hostsFile ||
                           (TheOptions().useHostsOptimizer != 0) != hostsOptimizer)) {
        // A new file name with the optimizer on means stop and start again; switching it off means
        // stop only. Other option changes leave the worker running.
        TheHostsThread().Stop();
        if (TheOptions().useHostsOptimizer)
            StartHostsThread();
    }
#endif
}
