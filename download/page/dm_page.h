#pragma once

#include "download/task/dm_task_info.h"
#include "pagekit/base_page.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDmEditTaskDlg;
class CDmInfoList;
class CDmLogList;
class CDmTaskList;
class CDmTask;
class CDownloadMgr;
class CPageWindow;
class CSplitter;
class QAction;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

/// Commands of the Download tab (buttons and context menu).
namespace dm_cmd {
inline constexpr platform::UINT Options = 143;
inline constexpr platform::UINT NewButton = 145;
inline constexpr platform::UINT ModifyButton = 146;
inline constexpr platform::UINT DeleteButton = 147;
inline constexpr platform::UINT RunButton = 1038;
inline constexpr platform::UINT StopButton = 1039;
inline constexpr platform::UINT ViewZip = 1252;
inline constexpr platform::UINT Wizard = 1329;
inline constexpr platform::UINT EraseReceived = 32782;
inline constexpr platform::UINT ConfirmedDelete = 32785;
inline constexpr platform::UINT Clone = 32786;
inline constexpr platform::UINT CopyFile = 32787;
inline constexpr platform::UINT Run = 32788;
inline constexpr platform::UINT Stop = 32789;
inline constexpr platform::UINT New = 32790;
inline constexpr platform::UINT Modify = 32791;
inline constexpr platform::UINT Delete = 32792;
inline constexpr platform::UINT Resume = 32793;
inline constexpr platform::UINT ClearLog = 32794;
inline constexpr platform::UINT OpenFile = 32798;
inline constexpr platform::UINT GotoFile = 32799;
inline constexpr platform::UINT GroupLogin = 32820;
inline constexpr platform::UINT GroupSchedule = 32821;
inline constexpr platform::UINT GroupRetry = 32822;
inline constexpr platform::UINT GroupSettings = 32823;
inline constexpr platform::UINT GroupDirectory = 32824;
} // namespace dm_cmd

/// The "Download" tab: the download manager's tasks in a list, below it the selected
/// task's values or its log, buttons and a context menu for every task command. The
/// manager's notifications (3124), links dropped on the toolbar (3033) and the toolbar's
/// commands arrive on the page's own message window.
class CDmPage : public CBasePage {
    Q_OBJECT

  public:
    /// `manager` null: the main dialog's download manager (looked up when needed).
    /// The text of its tab.
    static QString Title();
    explicit CDmPage(QWidget* parent = nullptr, CDownloadMgr* manager = nullptr);
    ~CDmPage() override;

    platform::HWND MessageWindow() const override;
    void UpdateLayout() override;
    /// The splitter position and the two lists' column widths, per screen size.
    void SaveSettings() override;
    void LoadSettings() override;
    void OnSecond() override;

    /// Carries out a command of the page; false for one it does not know.
    bool OnCommand(platform::UINT id);
    /// The handler of the page's message window.
    platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam);
    /// Fills the task list from the manager's queue; the last row is selected.
    void Reload();
    /// A URL to download (Download File) or whose ZIP members to list (View ZIP): asks what
    /// the cases need and adds the task; false when none was added.
    bool AddUrlTask(const std::string& url, bool viewZip);
    /// Enables the context menu's commands for a click on a row (true) or beside the rows.
    void PrepareContextMenu(bool rowUnderCursor);
    /// Enables the buttons that apply to the selected tasks.
    void UpdateButtons();

    CDmTaskList* TaskList() const { return tasks_; }
    CDmInfoList* InfoList() const { return info_; }
    CDmLogList* LogList() const { return log_; }
    QRadioButton* InfoButton() const { return infoButton_; }
    QRadioButton* LogButton() const { return logButton_; }
    QPushButton* Button(platform::UINT id) const;
    QMenu* ContextMenu() const { return menu_; }
    QMenu* GroupMenu() const { return groupMenu_; }
    QAction* MenuAction(platform::UINT id) const;
    /// The focused task number, -1 when none.
    int32_t FocusedId() const { return focusedId_; }
    int SplitterPosition() const { return shownSplitterPos_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* BuildButtons();
    void BuildContextMenu();
    void ShowContextMenu(const QPoint& position);
    void OnSplitter(platform::WPARAM what);
    void OnFocusChanged();
    void ShowLowerPane();
    std::string LayoutKey() const;
    CDownloadMgr* Manager() const;

    // Notifications.
    void OnDmNotify(platform::WPARAM what, platform::LPARAM lParam);
    void OnSnapshot(std::unique_ptr<DmTaskInfo> info);
    void OnFinished(int32_t id);
    void InformFinished(int32_t id);
    void OnDroppedLink(platform::WPARAM code, platform::LPARAM record);
    void OnZipMembers(platform::WPARAM ok, platform::LPARAM dialog);

    // Commands (dm_page_commands.cpp).
    void RunSelected();
    void StopSelected();
    void ResumeSelected();
    void EraseSelected();
    void NewTask();
    void ModifyTask();
    void CloneTask();
    void DeleteSelected(bool confirm);
    void OpenFile();
    void GotoFile();
    void CopyFiles();
    void ClearLogs();
    void RunGroupDialog(platform::UINT id);
    void RunWizard();
    /// Adds the tasks the wizard describes and shows their rows.
    void AddWizardTasks(std::vector<DmTaskInfo> tasks);
    void ViewZip();
    /// Adds the task a New or Clone dialog describes, with its mirror list.
    void AddEditedTask(const CDmEditTaskDlg& dialog);
    /// Opens the member dialog of a task whose archive directory has been loaded.
    void ShowZipMembers(CDmTask& task);
    /// Adds a task from the snapshot and shows its row selected; the new task number or -1.
    int32_t AddTaskRow(DmTaskInfo& info);
    /// Shows the task's current state in its row.
    void RefreshRow(int32_t id);
    void ReloadFocusedLog();

    CDownloadMgr* manager_;
    CDmTaskList* tasks_ = nullptr;
    CDmInfoList* info_ = nullptr;
    CDmLogList* log_ = nullptr;
    QRadioButton* infoButton_ = nullptr;
    QRadioButton* logButton_ = nullptr;
    QWidget* buttons_ = nullptr;
    std::map<platform::UINT, QPushButton*> buttonById_;
    QMenu* menu_ = nullptr;
    QMenu* groupMenu_ = nullptr;
    CSplitter* splitter_ = nullptr;
    std::unique_ptr<CPageWindow> window_;
    int32_t focusedId_ = -1;
    DmTaskInfo focusedInfo_;
    int splitterPos_ = -1;
    int shownSplitterPos_ = 0;
    int dragStart_ = 0;
    int dragOffset_ = 0;
    std::deque<int32_t> finished_;
    bool workingFinished_ = false;
};
