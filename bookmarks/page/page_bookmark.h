#pragma once

#include "bookmarks/bookmark_exchange.h"
#include "pagekit/base_page.h"

#include <functional>
#include <memory>
#include <string>

class CBookmark;
class CBookmarkHistory;
class CBookmarkKeeper;
class CBookmarkList;
class CBookmarkTree;
class CSplitter;
class QDialog;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QToolButton;
struct CTwNavigated;
namespace platform {
class Window;
}

/// The "Favorites" tab: the folder tree, the contents of the chosen folder and the
/// navigated history, with the buttons that exchange bookmarks with the browsers.
class CPageBookmark : public CBasePage {
    Q_OBJECT

  public:
    /// Commands of the tab (menu items, buttons and keys).
    enum Command : unsigned {
        NewFolder = 32806,
        NewItem = 32807,
        DeleteFolder = 32808,
        FolderProperties = 32809,
        Open = 32810,
        DeleteRows = 32811,
        RowProperties = 32812,
        HistoryGoTo = 32813,
        HistoryAdd = 32814,
        HistoryCopy = 32815,
        HistoryDelete = 32825,
        Import = 1273,
        Export = 1252,
        Synchronize = 1274,
        ImportFile = 1300,
        ExportFile = 1301,
        Options = 1283,
        Up = 1307,
        Down = 1308,
    };

    /// `dataDirectory` empty: the option "DM data directory".
    /// The text of its tab.
    static QString Title();
    explicit CPageBookmark(QWidget* parent = nullptr, const std::string& dataDirectory = {});
    ~CPageBookmark() override;

    void UpdateLayout() override;
    void SaveSettings() override;
    void LoadSettings() override;
    bool SaveData() override;
    bool LoadData() override;
    void OnMinute() override;
    platform::HWND MessageWindow() const override;

    void OnCommand(unsigned command);
    /// Every dialog of the tab runs through this (tests answer it themselves).
    void SetDialogRunner(std::function<int(QDialog&)> runner) { runDialog = std::move(runner); }
    /// Every message of the tab is shown through this.
    void SetMessageShower(std::function<void(const std::string&)> shower) {
        showMessage = std::move(shower);
    }

    /// The bookmark HTML file of any browser merged into the tree.
    bool ImportFromFile(const std::string& path);
    bool ExportToFile(const std::string& path);
    /// One of the three exchange commands with the given choice (the dialog skipped).
    void RunExchange(CBookmarkExchange::Command command, const struct CExchangeChoice& choice);

    void RebuildTree();
    void RebuildContents();
    CBookmark* CurrentFolder() const { return current; }
    void SetCurrentFolder(CBookmark* folder);
    /// Adds a folder or an item to `folder`; 0 or the error number (the node is deleted).
    int AddFolderTo(CBookmark& folder, const std::string& name);
    int AddItemTo(CBookmark& folder, const std::string& name, const std::string& url);
    /// Runs the properties dialog loop for a node (existing or new); true on OK.
    bool EditNode(CBookmark& node);

    /// The relayed notifications 1021, 1022 and 1024.
    void OnUiNotify(uint32_t code, const std::string& url, const std::string& title, uint32_t hits);

    CBookmarkKeeper& Keeper() { return *keeper; }
    CBookmarkTree* Tree() const { return tree; }
    CBookmarkList* List() const { return list; }
    CBookmarkHistory* History() const { return history; }
    QLabel* StatusText() const { return status; }
    QPushButton* UpButton() const { return up; }
    QPushButton* DownButton() const { return down; }
    QMenu* TreeMenu() const { return treeMenu; }
    QMenu* ListMenu() const { return listMenu; }
    QMenu* HistoryMenu() const { return historyMenu; }
    int SplitterX() const { return shownX; }
    int SplitterY() const { return shownY; }
    /// Enables the menu items as the rows under a click allow (see the menus).
    void PrepareTreeMenu(bool onRow);
    void PrepareListMenu(bool onRow);
    void PrepareHistoryMenu(bool onRow);
    /// Drag and drop between the views: whether the drag may end on a folder, and the drop.
    bool CanDropOn(const QMimeData* data, CBookmark* folder, bool onList) const;
    bool DropOn(const QMimeData* data, CBookmark* folder);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildButtons();
    void BuildMenus();
    void ConnectViews();
    void ConnectHistory();
    bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
    void OnSplitter(CSplitter& bar, platform::WPARAM what);
    std::string LayoutKey() const;
    void UpdateButtons();
    void UpdateStatus();
    void UpdateEmptyHints();
    void PostHits(const CTwNavigated& entry);
    void Show(const std::string& text);
    int RunDialog(QDialog& dialog);

    void DoNewFolder();
    void DoNewItem();
    void DoDeleteFolder();
    void DoFolderProperties();
    void DoOpen();
    void DoDeleteRows();
    void DoRowProperties();
    void DoMove(bool upwards);
    void DoHistoryGoTo();
    void DoHistoryCopy();
    void DoHistoryAdd();
    void DoHistoryDelete();
    void DoExchange(unsigned command);
    void DoImportFile();
    void DoExportFile();
    void DeleteNode(CBookmark* node);
    /// Asks before the whole tree goes; true to go ahead.
    bool ConfirmDeleteAll();
    void StartDrag(int source);
    void ShowExchangeResult(const CBookmarkExchange& exchange, const std::string& done);

    std::unique_ptr<CBookmarkKeeper> keeper;
    CBookmark* current = nullptr;
    std::unique_ptr<platform::Window> window;
    QWidget* buttons = nullptr;
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
    QLabel* treeLabel = nullptr;
    QLabel* contentsLabel = nullptr;
    QLabel* historyLabel = nullptr;
    QLabel* status = nullptr;
    QLabel* listHint = nullptr;
    QLabel* historyHint = nullptr;
    CBookmarkTree* tree = nullptr;
    CBookmarkList* list = nullptr;
    CBookmarkHistory* history = nullptr;
    CSplitter* hbar = nullptr;
    CSplitter* vbar = nullptr;
    QMenu* treeMenu = nullptr;
    QMenu* listMenu = nullptr;
    QMenu* historyMenu = nullptr;
    int splitX = 0; ///< as set by the user or stored; 0 = not set
    int splitY = 0;
    int shownX = 0; ///< as laid out
    int shownY = 0;
    int dragStart = 0;
    bool historyWidthsKept = false;
    std::function<int(QDialog&)> runDialog;
    std::function<void(const std::string&)> showMessage;
};
