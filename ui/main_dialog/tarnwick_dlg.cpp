#include "ui/main_dialog/tarnwick_dlg.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "app/ui_msg.h"
#include "browser/ns/page/ns_handler_dialog.h"
#include "browser/ns/prefetcher_ns.h"
#include "browser/prefetcher_ext.h"
#include "browser/prefetcher_ie.h"
#include "download/download_mgr.h"
#include "monitor/disconnect_stopper.h"
#include "monitor/modem_monitor.h"
#include "optimize/hosts_thread.h"
#include "platform/registry/net_lines.h"
#include "prefetch/filters/filter.h"
#include "resources/string_table.h"
#include "pagekit/base_page.h"
#include "pagekit/browser_presence.h"
#include "pagekit/messages.h"
#include "ui/startup/first_instance.h"
#include "ui/startup/splash_screen.h"
#include "ui/tray/toolbar_wnd.h"
#include "ui/tray/tray_menu.h"
#include "ui/main_dialog/tw_tab_ctrl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

namespace {

constexpr int kMoveEndMs = 500;
constexpr int kLatePagesMs = 250;

void DeleteDroppedLink(platform::LPARAM record) {
    delete reinterpret_cast<CDroppedLink*>(record);
}

void DeleteUiMsg(platform::LPARAM record) {
    delete reinterpret_cast<CUiMsg*>(record);
}

} // namespace

CTarnwickDlg::CTarnwickDlg(std::vector<CPageEntry> pages)
    : pageEntries_(std::move(pages)),
      timerPass_({[this] { OnRound(); }, [this] { OnSecond(); }, [this] { OnMinute(); }}) {
    setWindowTitle(QString::fromStdString(resources::LoadString(102)));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kDefaultWidth, kDefaultHeight);
    moveEnd_.setSingleShot(true);
    moveEnd_.setInterval(kMoveEndMs);
    connect(&moveEnd_, &QTimer::timeout, this, [this] { OnMoveOrResizeEnd(); });
    // Records of this process: never taken from another one.
    platform::RegisterPointerMessage(WM_TW_DROPPED_LINK, DeleteDroppedLink);
    platform::RegisterPointerMessage(kReleaseUiMsg, DeleteUiMsg);
    platform::RegisterPointerMessage(WM_TW_UI_NOTIFY, DeleteUiMsg);
    // Its task snapshots are records of this process too; the other values carry numbers,
    // so a dropped message is not freed by type.
    platform::RegisterPointerMessage(WM_TW_DOWNLOAD);
}

CTarnwickDlg::~CTarnwickDlg() {
    Shutdown();
    if (MainDialog() == this)
        SetMainDialog(nullptr);
    Destroy();
}

bool CTarnwickDlg::Initialize(const Startup& startup) {
    SetMainDialog(this);
    if (!Create(resources::LoadString(102))) {
        return SetError("Could not create the main window");
    }
    mayWriteOptions_ = startup.optionsLoaded;
    if (startup.firstInstance != nullptr)
        startup.firstInstance->SetWindow(Handle());

    if (!CreatePages()) {
        // The splash goes first: it stays above other windows and would hide the box.
        delete startup.splash;
        if (startup.closeSplash)
            startup.closeSplash();
        ShowMessageId(225, platform::MB_OK, platform::MB_ICONERROR);
        OnCommand(cmd::Close);
        return SetError(resources::LoadString(225));
    }
    for (CBasePage* page : pages_)
        page->LoadData();

    hidden_ = startup.hideOnStartup;
    commandLine_ = startup.commandLine;
    // Made before the window first shows: changing it later makes a new window.
    setWindowFlag(Qt::WindowStaysOnTopHint, TheOptions().alwaysOnTop != 0);
    // A program that starts in the tray starts its engine now, the tray icon being all the
    // user sees; a shown window comes up first and the engine starts on the next turn of
    // the loop.
    if (hidden_)
        StartEngine();
    else
        QTimer::singleShot(0, this, [this] { StartEngine(); });
    delete startup.splash;
    if (startup.closeSplash)
        startup.closeSplash();
    layoutRestored_ = RestoreWindowPlacement();
    if (!layoutRestored_) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { OnDisplayChange(); });
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::geometryChanged, this, [this] { OnDisplayChange(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SaveOptions(); });
    initialized_ = true;
    // The toolbar is made and comes up right after the main window, which the user waits for.
    QTimer::singleShot(0, this, [this] {
        CreateToolbar();
        UpdateTrayTexts();
    });
    // The other pages are made once the window has painted (see paintEvent); a program that
    // starts in the tray, or a window that does not paint soon, makes them on a timer.
    QTimer::singleShot(hidden_ ? 0 : kLatePagesMs, this, [this] { CompletePages(); });
    return true;
}

void CTarnwickDlg::StartEngine() {
    if (engineStarted_ || shutDown_)
        return;
    engineStarted_ = true;
    CreateEngine();
    StartTray();
    trayMenu_ = std::make_unique<CTrayMenu>([this](platform::UINT id) { OnCommand(id); });
    // Looked up as the menu opens, not at start-up: a browser installed meanwhile shows too.
    connect(trayMenu_.get(), &CTrayMenu::Opening, this, [this] { ShowTrayBrowsers(); });
    UpdateTrayTexts();
    ApplySettings();
    if (TheOptions().useHostsOptimizer)
        StartHostsThread();
    for (CBasePage* page : pages_)
        page->SetRunning(!paused_);
    StartTimer();
    RunStartCommands(commandLine_);
}

void CTarnwickDlg::CreateToolbar() {
    toolbar_ = new CToolBarWnd(nullptr);
    if (!toolbar_->Create(Handle(), false)) {
        delete toolbar_;
        toolbar_ = nullptr;
        return;
    }
    toolbar_->RestorePosition();
    toolbar_->setEnabled(modalDepth_ == 0);
    toolbar_->setVisible(TheOptions().showToolBar != 0);
}

void CTarnwickDlg::CreateEngine() {
    iePresent_ = IsIePresent();
    nsPresent_ = IsNsPresent();
    if (iePresent_)
        prefetcherIe_ = std::make_unique<CPrefetcherIe>();
    if (nsPresent_) {
        InstallNsHandlerDialog();
        prefetcherNs_ = std::make_unique<CPrefetcherNs>();
    }
    // Chromium and Firefox announce themselves through the extension's bridge when they run.
    prefetcherWeb_ = std::make_unique<CPrefetcherExt>();
    filter_ = std::make_unique<CFilter>();
    SetTheFilter(filter_.get());
    StartDownloadManager();
    StartConnectionMonitor();
    for (CPrefetcher* prefetcher :
         {prefetcherIe_.get(), prefetcherNs_.get(), prefetcherWeb_.get()}) {
        if (prefetcher != nullptr && !prefetcher->Start(Handle()))
            ShowTimedMessage(prefetcher->GetError(), platform::MB_OK, platform::MB_ICONERROR);
    }
}

void CTarnwickDlg::StartTray() {
    taskBar_.AddLook(kTrayLook, kNormalIcon, 102);
    taskBar_.AddLook(kPausedLook, kPausedIcon, 104);
    taskBar_.Attach(Handle(), WM_TW_TRAY);
    taskBar_.ShowLook(kTrayLook);
}

void CTarnwickDlg::ApplySettings() {
    const bool onTop = TheOptions().alwaysOnTop != 0;
    if (onTop != bool(windowFlags() & Qt::WindowStaysOnTopHint)) {
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (visible)
            show();
    }
    if (toolbar_ != nullptr && initialized_) // at start it shows after the main window
        toolbar_->setVisible(TheOptions().showToolBar != 0);
    ApplyPrefetcherState();
    ApplyLineChoice();
    UpdateTrayTexts();
}

void CTarnwickDlg::ApplyPrefetcherState() {
    const COptions& options = TheOptions();
    if (prefetcherIe_) {
        if (paused_ || options.disableIePrefetching)
            prefetcherIe_->Pause();
        else
            prefetcherIe_->Resume();
    }
    if (prefetcherNs_) {
        if (paused_ || options.disableNsPrefetching)
            prefetcherNs_->Pause();
        else
            prefetcherNs_->Resume();
    }
    if (prefetcherWeb_) {
        if (paused_ || options.disableWebPrefetching)
            prefetcherWeb_->Pause();
        else
            prefetcherWeb_->Resume();
    }
}

void CTarnwickDlg::ForEachPrefetcher(const std::function<void(CPrefetcher&)>& work) {
    for (CPrefetcher* prefetcher :
         {prefetcherIe_.get(), prefetcherNs_.get(), prefetcherWeb_.get()}) {
        if (prefetcher != nullptr)
            work(*prefetcher);
    }
}

void CTarnwickDlg::StartTimer() {
    timerPass_.Reset();
    timerSet_ = platform::SetTimer(Handle(), kTimerId, CTimerPass::kRoundMs);
    if (!timerSet_)
        platform::PostMessage(Handle(), platform::WM_TIMER, kTimerId, 0);
}

void CTarnwickDlg::OnRound() {
    ForEachPrefetcher([](CPrefetcher& prefetcher) { prefetcher.OnTick(); });
    ScheduleDownloads();
    for (CBasePage* page : pages_)
        page->OnTick();
}

void CTarnwickDlg::OnSecond() {
    ForEachPrefetcher([](CPrefetcher& prefetcher) { prefetcher.OnSecondTick(); });
    TickConnectionMonitor();
    for (CBasePage* page : pages_)
        page->OnSecond();
}

void CTarnwickDlg::OnMinute() {
    ForEachPrefetcher([](CPrefetcher& prefetcher) { prefetcher.OnMinuteTick(); });
    for (CBasePage* page : pages_)
        page->OnMinute();
}

void CTarnwickDlg::SaveOptions() {
    if (!mayWriteOptions_)
        return; // the stored settings could not be read: keep them until the user saves
    SaveDownloadState();
    if (!TheOptions().Save())
        ShowTimedMessage(TheOptions().GetError(), platform::MB_OK, platform::MB_ICONERROR);
}

void CTarnwickDlg::Shutdown() {
    if (shutDown_ || Handle() == 0)
        return;
    shutDown_ = true;
    try {
        for (CBasePage* page : pages_) {
            page->SaveData();
            page->SaveSettings();
        }
        if (initialized_)
            SaveWindowPlacement();
        if (toolbar_ != nullptr)
            toolbar_->SavePosition();
        timerPass_.SetEnabled(false);
        platform::KillTimer(Handle(), kTimerId);
        SaveOptions();
        if (downloadMgr_)
            downloadMgr_->Shutdown();
        downloadMgr_.reset();
        TheHostsThread().Stop();
        prefetcherIe_.reset();
        prefetcherNs_.reset();
        prefetcherWeb_.reset();
        SetTheFilter(nullptr);
        filter_.reset();
        delete toolbar_;
        toolbar_ = nullptr;
    } catch (...) {
        // The rest of the shutdown must run whatever a page or the engine did.
    }
    taskBar_.Detach();
}

// The subsystems below join the program through these functions.

void CTarnwickDlg::StartDownloadManager() {
    downloadMgr_ = std::make_unique<CDownloadMgr>();
    // A long list is read beside the window; the tab shows it once it is in.
    const std::string path = std::string(kSettingsRoot) + "Download Manager";
    if (!downloadMgr_->InitInBackground(Handle(), path))
        downloadMgr_->Init(Handle(), path);
    ReportTaskLoad();
    downloadMgr_->Enable();
}

void CTarnwickDlg::ReportTaskLoad() {
    std::string error;
    std::vector<std::string> problems;
    if (!downloadMgr_ || !downloadMgr_->TakeLoadReport(error, problems))
        return;
    if (!error.empty())
        ShowTimedMessage(error, platform::MB_OK, platform::MB_ICONERROR);
    std::string lines;
    for (const std::string& problem : problems)
        lines += problem + "\n";
    if (!lines.empty())
        ShowTimedMessage("Some download tasks could not be loaded:\n" + lines, platform::MB_OK,
                         platform::MB_ICONWARNING);
}

void CTarnwickDlg::ScheduleDownloads() {
    if (!downloadMgr_)
        return;
    downloadMgr_->Schedule();
    ReportTaskLoad();
}

void CTarnwickDlg::SaveDownloadState() {
    if (downloadMgr_ && !downloadMgr_->SaveLastId())
        ShowTimedMessage(downloadMgr_->GetError(), platform::MB_OK, platform::MB_ICONERROR);
}

void CTarnwickDlg::StartConnectionMonitor() {
    ApplyLineChoice();
    CModemMonitor& monitor = TheModemMonitor();
    monitor.Start(Handle());
    if (downloadMgr_)
        downloadMgr_->SetModemStatus(&monitor);
    if (prefetcherIe_)
        prefetcherIe_->SetModemStatus(&monitor);
    if (prefetcherNs_)
        prefetcherNs_->SetModemStatus(&monitor);
    TheHostsThread().SetModemStatus(&monitor);
}

void CTarnwickDlg::ApplyLineChoice() {
    const auto choice = TheOptions().monitoredConnection == COptions::kMonitorDefaultRoute
                            ? platform::LineChoice::DefaultRoute
                            : platform::LineChoice::Ppp;
    if (choice == platform::GetLineChoice())
        return;
    platform::SetLineChoice(choice);
    TheModemMonitor().Reload();
}

void CTarnwickDlg::TickConnectionMonitor() {
    TheModemMonitor().Tick();
    TheDisconnectStopper().Tick();
}

void CTarnwickDlg::StartHostsThread() {
    TheHostsThread().Start();
}
