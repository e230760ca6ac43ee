#pragma once

#include "app/errors/error_handler.h"
#include "platform/window/window.h"
#include "pagekit/main_dialog_api.h"
#include "ui/main_dialog/page_list.h"
#include "ui/tray/task_bar.h"
#include "ui/main_dialog/timer_pass.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBasePage;
class CDownloadMgr;
class CFilter;
class CFirstInstance;
class CPrefetcher;
class CSplashScreen;
class CToolBarWnd;
class CTrayMenu;
class CTwTabCtrl;

/// The main window and the hub of the running program: it holds the tab pages, creates and
/// owns the engine objects, the tray icon and the floating toolbar, runs the 300 ms timer
/// that drives all periodic work, routes the messages that workers and other windows post
/// to it (its platform window) and carries out the tray-menu commands.
class CTarnwickDlg : public QWidget,
                     public platform::Window,
                     public CMainDialogApi,
                     public CErrorHandler {
    Q_OBJECT

  public:
    static constexpr platform::UINT kTimerId = 1;
    /// A notification record that no page deletes, freed after every page had it.
    static constexpr platform::UINT kReleaseUiMsg = platform::WM_USER + 2098;
    static constexpr platform::UINT kTrayLook = 101;
    static constexpr platform::UINT kPausedLook = 102;
    static constexpr platform::UINT kNormalIcon = 138;
    static constexpr platform::UINT kPausedIcon = 137;
    static constexpr int kMinWidth = 400;
    static constexpr int kMinHeight = 320;
    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 480;

    /// What the application hands over at start.
    struct Startup {
        CFirstInstance* firstInstance = nullptr; ///< receives the window handle
        CSplashScreen* splash = nullptr;         ///< deleted at the end of the start-up
        std::function<void()> closeSplash;       ///< a splash of another kind, closed there
        std::string commandLine;                 ///< the arguments, for /start=i and /start=n
        bool hideOnStartup = false;              ///< start hidden in the tray
        bool optionsLoaded = true; ///< false: the stored settings are not overwritten at exit
    };

    /// `pages`: the tab pages to create, in tab order (the program's own list by default).
    explicit CTarnwickDlg(std::vector<CPageEntry> pages = PageList());
    ~CTarnwickDlg() override;

    /// The start-up of the dialog; false when it could not make its window or its pages
    /// (the Close command has then run).
    bool Initialize(const Startup& startup);
    /// The shutdown: pages save, placement and options are saved, engine objects go.
    void Shutdown();

    // CMainDialogApi
    int RunModal(QDialog& dialog) override;
    void OnAccelerateNow() override;
    void OnOptions() override;
    CPrefetcher* PrefetcherIe() override { return prefetcherIe_.get(); }
    CPrefetcher* PrefetcherNs() override { return prefetcherNs_.get(); }
    CPrefetcher* PrefetcherWeb() override { return prefetcherWeb_.get(); }
    CFilter* Filter() override { return filter_.get(); }
    CDownloadMgr* DownloadManager() override { return downloadMgr_.get(); }
    bool IsPaused() const override { return paused_; }
    void SetPaused(bool paused) override;
    platform::HWND MainWindowHandle() const override { return Handle(); }
    void PostCommand(platform::UINT command) override;
    void SaveColumnWidths(const std::string& key, QHeaderView& header) override;
    bool LoadColumnWidths(const std::string& key, QHeaderView& header) override;
    std::string LayoutKey() const override;

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    /// Carries out a tray-menu, toolbar or internal command.
    void OnCommand(platform::UINT id);
    /// Shows the window and brings it to the front (false: hides it to the tray).
    void ShowMain(bool show);

    bool IsHiddenInTray() const { return hidden_; }
    bool IsModalOpen() const { return modalDepth_ > 0; }
    /// A modal box or dialog opens (true) or closes (false): the toolbar is disabled and the
    /// tray menu does not open meanwhile.
    void SetModal(bool open);
    bool IsClosing() const { return closing_; }
    bool HasTimer() const { return timerSet_; }
    CTimerPass& TimerPass() { return timerPass_; }
    CTwTabCtrl* TabCtrl() const { return tabs_; }
    CToolBarWnd* ToolBar() const { return toolbar_; }
    CTrayMenu* TrayMenu() const { return trayMenu_.get(); }
    const CTaskBar& TaskBar() const { return taskBar_; }
    /// Every page in tab order (pages not made yet are made first).
    const std::vector<CBasePage*>& Pages();
    /// The page of that kind, made first if it was not yet; null when the list has none.
    CBasePage* PageOf(PageKind kind);
    /// True once every page of the list exists.
    bool HasAllPages() const { return pagesComplete_; }

    void SaveWindowPlacement();
    /// False when nothing was stored at this resolution (the pages keep their layout).
    bool RestoreWindowPlacement();
    /// Writes the options unless they could not be loaded and the user has not saved since.
    void SaveOptions();

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    void paintEvent(QPaintEvent* event) override;

  private:
    bool CreatePages();
    CBasePage* MakePage(const CPageEntry& entry);
    /// Makes the pages that were left for later, in tab order, and gives each what the
    /// others had at start; false (after the error box and Close) when one cannot be made.
    bool CompletePages();
    /// Makes one late page and puts it in place of its tab's stand-in.
    bool MakeLatePage(size_t index);
    void CreateToolbar();
    /// The engine, the tray icon and menu, the settings applied, the hosts thread, the pages
    /// told the running state, the timer, and the start commands; once.
    void StartEngine();
    void CreateEngine();
    void StartTray();
    void ApplySettings();
    void StartTimer();
    void RunStartCommands(const std::string& commandLine);

    /// The Internet Explorer prefetcher first, then the Netscape one, those that exist.
    void ForEachPrefetcher(const std::function<void(CPrefetcher&)>& work);
    void OnTimerMessage();
    void OnRound();
    void OnSecond();
    void OnMinute();
    void OnUiNotify(platform::WPARAM code, platform::LPARAM record);
    void OnShowMessage(platform::WPARAM wParam);
    void OnTrayMessage(platform::WPARAM id, platform::LPARAM mouse);
    void OnConnection(platform::WPARAM event, platform::LPARAM up);
    void OnDroppedLink(platform::WPARAM code, platform::LPARAM record);
    /// Shows the main window with the page's tab in front: what a command sends there
    /// stays in view.
    void BringPageForward(PageKind kind);
    bool ForwardToPage(PageKind kind, platform::UINT message, platform::WPARAM wParam,
                       platform::LPARAM lParam);

    void ShowTrayMenu();
    void TogglePause() { SetPaused(!paused_); }
    void ToggleToolbar();
    /// Opens a file or address with the desktop; says why when it cannot ("%s: %s").
    void OpenWithDesktop(const std::string& target, unsigned failureTextId);
    void StartBrowser(bool registered, const std::string& path, const std::string& missingText);
    void StartInternetExplorer();
    void StartNetscape();
    /// Chromium or Firefox ("chromium", "firefox") through its application entry.
    void StartWebBrowser(const std::string& key);
    /// Offers in the tray menu the browsers that are installed now.
    void ShowTrayBrowsers();
    void UpdateTrayTexts();
    void HideToTray();
    void OnDisplayChange();
    void OnMoveOrResizeEnd();
    void ApplyPrefetcherState();

    // Engine joins (the subsystems that are not built yet start here).
    void StartDownloadManager();
    /// Shows, once, what went wrong reading the download list.
    void ReportTaskLoad();
    void ScheduleDownloads();
    void SaveDownloadState();
    void StartConnectionMonitor();
    /// Tells the platform which interfaces are the line ("Monitored connection").
    void ApplyLineChoice();
    void TickConnectionMonitor();
    void StartHostsThread();

    std::unique_ptr<CTrayMenu> trayMenu_;
    CTaskBar taskBar_;
    CToolBarWnd* toolbar_ = nullptr;
    std::vector<CBasePage*> pages_;    ///< the pages made so far, in tab order
    std::vector<CBasePage*> tabPages_; ///< per tab: its page, null while it is a stand-in
    bool pagesComplete_ = false;
    bool completingPages_ = false;
    bool layoutRestored_ = false;
    bool engineStarted_ = false;
    std::string commandLine_;
    std::vector<CPageEntry> pageEntries_;
    CTwTabCtrl* tabs_ = nullptr;
    std::unique_ptr<CPrefetcher> prefetcherIe_;
    std::unique_ptr<CPrefetcher> prefetcherNs_;
    std::unique_ptr<CPrefetcher> prefetcherWeb_;
    std::unique_ptr<CFilter> filter_;
    std::unique_ptr<CDownloadMgr> downloadMgr_;
    CTimerPass timerPass_;
    bool timerSet_ = false;
    bool closing_ = false;
    bool paused_ = false;
    bool pausedBeforeDisconnect_ = false;
    bool hidden_ = false;
    bool iePresent_ = false;
    bool nsPresent_ = false;
    int modalDepth_ = 0;
    bool initialized_ = false;
    bool shutDown_ = false;
    bool mayWriteOptions_ = true;
    int lastOptionsPage_ = 0;
    QTimer moveEnd_;
};
