#pragma once

#include "pagekit/base_page.h"

#include <memory>
#include <string>

class CLegendTree;
class CLoadedList;
class CPageWindow;
class CPrefetcher;
class CQueueTree;
class CSplitter;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;
struct CUiMsg;

/// Commands of the Prefetch tab (buttons, keys, context menu).
namespace prefetch_cmd {
inline constexpr platform::UINT AccelerateNow = 1076;
inline constexpr platform::UINT PauseKey = 1081;
inline constexpr platform::UINT Options = 1221;
inline constexpr platform::UINT Pause = 1222;
inline constexpr platform::UINT PurgeAll = 1252;
inline constexpr platform::UINT ShowLegend = 1342;
inline constexpr platform::UINT ContextMenu = 32784;
inline constexpr platform::UINT GoToUrl = 32795;
inline constexpr platform::UINT Purge = 32796;
inline constexpr platform::UINT CopyLocation = 32797;
} // namespace prefetch_cmd

/// The "Prefetch" tab: what the prefetchers are doing. The queue tree shows the roots with
/// their pages and images, each marked by its load state (a legend explains the marks); the
/// list below shows the URLs being loaded. The prefetchers' notifications (3025) arrive on
/// the page's own message window, as do links dropped on the toolbar for Accelerate Now
/// (3033) and the toolbar's Accelerate Now command.
class CPagePrefetch : public CBasePage {
    Q_OBJECT

  public:
    /// The text of its tab.
    static QString Title();
    explicit CPagePrefetch(QWidget* parent = nullptr);
    ~CPagePrefetch() override;

    platform::HWND MessageWindow() const override;
    /// Button text "&Pause" or "&Resume"; running resumes each prefetcher whose browser
    /// prefetching is not disabled, not running pauses both.
    bool SetRunning(bool running) override;
    void UpdateLayout() override;
    /// The splitter position and the loading list's column widths, per screen size.
    void SaveSettings() override;
    void LoadSettings() override;

    /// Carries out a command of the page; false for one it does not know.
    bool OnCommand(platform::UINT id);
    /// A notification of a prefetcher (codes 1001 to 1015; others are not for this page).
    void OnUiNotify(const CUiMsg& msg);
    /// Accelerate Now of a link dropped on the toolbar, for the default browser.
    void AccelerateDropped(const std::string& url);
    /// Enables the context menu's items for the selected queue item.
    void PrepareContextMenu();

    CQueueTree* QueueTree() const { return queue_; }
    /// The legend; null until it was first shown.
    CLegendTree* LegendTree() const { return legend_; }
    CLoadedList* LoadedList() const { return loaded_; }
    QPushButton* PauseButton() const { return pause_; }
    QCheckBox* LegendBox() const { return legendBox_; }
    QMenu* ContextMenu() const { return menu_; }
    QAction* MenuAction(platform::UINT id) const;
    /// Where the splitter bar is now, in pixels from the top of the page.
    int SplitterPosition() const { return shownSplitterPos_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* BuildButtons();
    void BuildContextMenu();
    platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam);
    void OnSplitter(platform::WPARAM what);
    void ShowContextMenu(const QPoint& global);
    void ShowLegend(bool shown);
    /// Empties one prefetcher's queue and deletes its roots' items (its browser went away).
    void ClearQueueOf(CPrefetcher* prefetcher);
    void PurgeAll();
    void GoToUrl();
    void PurgeSelected();
    void CopyLocation();
    /// Items for the roots the prefetchers hold already.
    void ShowExistingRoots();
    std::string LayoutKey() const;

    QWidget* buttons_ = nullptr;
    QPushButton* pause_ = nullptr;
    QLabel* queueLabel_ = nullptr;
    QCheckBox* legendBox_ = nullptr;
    CQueueTree* queue_ = nullptr;
    CLegendTree* legend_ = nullptr;
    CSplitter* splitter_ = nullptr;
    QLabel* loadingLabel_ = nullptr;
    CLoadedList* loaded_ = nullptr;
    QMenu* menu_ = nullptr;
    int splitterPos_ = -1;     ///< where the user put the bar; -1: the default place
    int shownSplitterPos_ = 0; ///< where it is, kept within the page
    int dragStart_ = 0;        ///< the bar's place when the drag began
    int dragOffset_ = 0;       ///< where on the bar it was taken
    std::unique_ptr<CPageWindow> window_;
};
