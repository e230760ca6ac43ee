/*
 * Builds the download tab and keeps it in step with the download manager. User actions from
 * buttons, menu, keys and posted commands meet in OnCommand, while the manager's notices come
 * through the message window to OnMessage and OnDmNotify. A snapshot updates the task's row and,
 * when its number equals focusedId_, also focusedInfo_ and the value pane. focusedId_ is the
 * shared key: OnFocusChanged sets it and loads both lower panes, and resetting it to -1 forces the
 * next focus change to load them again.
 */
#include "download/page/dm_page.h"

#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "download/page/dm_info_list.h"
#include "download/page/dm_log_list.h"
#include "download/page/dm_task_list.h"
#include "platform/base/clock.h"
#include "platform/window/window.h"
#include "prefetch/page/page_window.h"
#include "pagekit/main_dialog_api.h"
#include "pagekit/messages.h"
#include "pagekit/splitter.h"
#include "pagekit/splitter_position.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kBarHeight = 6;
constexpr int kMinListHeight = 20;
// Room kept under the splitter bar; together with kBarHeight it sets the lowest place the bar may
// take, both in UpdateLayout and during a drag.
constexpr int kMinBelowSplitter = 20;

} // namespace

QString CDmPage::Title() {
    return tr("Download");
}

// The order matters: the splitter is created with the handle of window_, so the window comes
// first, and UpdateLayout does nothing until splitter_ is set, so LoadSettings, which ends with a
// layout, comes after both.
CDmPage::CDmPage(QWidget* parent, CDownloadMgr* manager)
    : CBasePage(Title(), parent), manager_(manager) {
    tasks_ = new CDmTaskList(this);
    info_ = new CDmInfoList(this);
    log_ = new CDmLogList(this);
    infoButton_ = new QRadioButton(tr("&Info"), this);
    logButton_ = new QRadioButton(tr("&Log"), this);
    infoButton_->setChecked(true);
    buttons_ = BuildButtons();
    BuildContextMenu();

    // The two radio buttons share a parent and so exclude each other: this one's toggled signal
    // fires whichever of them is chosen. It was checked before this connection, which is why
    // ShowLowerPane is also called directly below.
    connect(infoButton_, &QRadioButton::toggled, this, [this] { ShowLowerPane(); });
    connect(tasks_, &QTreeWidget::currentItemChanged, this, [this] { OnFocusChanged(); });
    connect(tasks_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(tasks_, &QTreeWidget::itemDoubleClicked, this, [this] { OnCommand(dm_cmd::Modify); });
    connect(tasks_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowContextMenu(pos); });
    // The menu key has no mouse position, so the menu opens at the middle of the current row, or
    // near the list's corner when no row is current or its rectangle is not valid.
    connect(tasks_, &CDmTaskList::ContextMenuKey, this, [this] {
        const QRect row = tasks_->visualItemRect(tasks_->currentItem());
        ShowContextMenu(row.isValid() ? row.center() : QPoint(4, 4));
    });

    // Their lParam is a record of this process: never taken from another one.
    for (platform::UINT message : {WM_TW_DOWNLOAD, WM_TW_DROPPED_LINK, WM_TW_ZIP_MEMBERS})
        platform::RegisterPointerMessage(message);
    window_ = std::make_unique<CPageWindow>(
        "TW 3.0 download page",
        [this](platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
            return OnMessage(message, wParam, lParam);
        });
    splitter_ = new CSplitter(this);
    splitter_->Create(window_->Handle(), WM_TW_SPLITTER_H, QRect(0, 0, 100, kBarHeight));
    ShowLowerPane();
    LoadSettings();
    UpdateButtons();
    tasks_->setFocus();
}

CDmPage::~CDmPage() {
    window_.reset(); // no message reaches a page that is going away
}

// Looked up on each call when no manager was given to the constructor. The result can be null, so
// callers test it before use.
CDownloadMgr* CDmPage::Manager() const {
    if (manager_ != nullptr)
        return manager_;
    CMainDialogApi* main = MainDialog();
    return main != nullptr ? main->DownloadManager() : nullptr;
}

QWidget* CDmPage::BuildButtons() {
    auto* bar = new QWidget(this);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    const struct {
        QString text;
        platform::UINT id;
    } buttons[] = {
        {tr("&New..."), dm_cmd::NewButton},    {tr("&Modify..."), dm_cmd::ModifyButton},
        {tr("&Delete"), dm_cmd::DeleteButton}, {tr("&Run"), dm_cmd::RunButton},
        {tr("S&top"), dm_cmd::StopButton},     {tr("View &ZIP"), dm_cmd::ViewZip},
        {tr("&Wizard"), dm_cmd::Wizard},       {tr("&Options"), dm_cmd::Options},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, bar);
        // Stops a button from becoming the default just by taking the focus; the Modify button is
        // made the default explicitly below.
        button->setAutoDefault(false);
        // Copied because the lambda outlives both the loop variable and the local table.
        const platform::UINT id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        layout->addWidget(button);
        buttonById_[id] = button;
    }
    buttonById_[dm_cmd::ModifyButton]->setDefault(true);
    layout->addStretch(1);
    return bar;
}

// Gives null for an id that has no button. UpdateButtons uses the result untested, so the four ids
// it asks for must stay in the table of BuildButtons.
QPushButton* CDmPage::Button(platform::UINT id) const {
    const auto found = buttonById_.find(id);
    return found != buttonById_.end() ? found->second : nullptr;
}

void CDmPage::BuildContextMenu() {
    menu_ = new QMenu(this);
    const auto add = [this](QMenu* menu, const QString& text, platform::UINT id) {
        QAction* action = menu->addAction(text);
        // MenuAction finds an entry by this number, so an entry added without it could not be
        // enabled or disabled by id.
        action->setData(static_cast<uint>(id));
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    add(menu_, tr("&Run"), dm_cmd::Run);
    add(menu_, tr("S&top"), dm_cmd::Stop);
    add(menu_, tr("R&esume"), dm_cmd::Resume);
    add(menu_, tr("Era&se received files"), dm_cmd::EraseReceived);
    menu_->addSeparator();
    groupMenu_ = menu_->addMenu(tr("Modify &Group"));
    add(groupMenu_, tr("&Settings"), dm_cmd::GroupSettings);
    add(groupMenu_, tr("&Directory"), dm_cmd::GroupDirectory);
    add(groupMenu_, tr("&Login"), dm_cmd::GroupLogin);
    add(groupMenu_, tr("S&chedule"), dm_cmd::GroupSchedule);
    add(groupMenu_, tr("&Retry"), dm_cmd::GroupRetry);
    menu_->addSeparator();
    add(menu_, tr("&New"), dm_cmd::New);
    add(menu_, tr("&Modify"), dm_cmd::Modify);
    add(menu_, tr("&Delete"), dm_cmd::Delete);
    add(menu_, tr("&Clone"), dm_cmd::Clone);
    menu_->addSeparator();
    add(menu_, tr("&Open File"), dm_cmd::OpenFile);
    add(menu_, tr("&Goto File"), dm_cmd::GotoFile);
    add(menu_, tr("Copy &File"), dm_cmd::CopyFile);
    add(menu_, tr("Clear &Log"), dm_cmd::ClearLog);
}

// Searches the main menu, then the group submenu. Separators and the submenu's own entry carry no
// data, which reads as 0, so 0 cannot serve as a command id here.
QAction* CDmPage::MenuAction(platform::UINT id) const {
    for (QMenu* menu : {menu_, groupMenu_}) {
        for (QAction* action : menu->actions()) {
            if (action->data().toUInt() == id)
                return action;
        }
    }
    return nullptr;
}

// Two or more selected rows count wherever the click fell; a single selected row counts only when
// the click hit a row. With three rows selected and a click beside them, Delete is enabled but
// Modify is not; with one row selected and the same click, both are disabled. MenuAction is used
// untested, so each id listed here needs its entry in BuildContextMenu.
void CDmPage::PrepareContextMenu(bool rowUnderCursor) {
    const bool several = tasks_->SelectedIds().size() >= 2;
    const bool anyRow = several || rowUnderCursor;
    const bool oneRow = !several && rowUnderCursor;
    for (platform::UINT id : {dm_cmd::Resume, dm_cmd::EraseReceived, dm_cmd::Delete,
                              dm_cmd::CopyFile})
        MenuAction(id)->setEnabled(anyRow);
    MenuAction(dm_cmd::Run)->setEnabled(anyRow && tasks_->CanRunSelected());
    MenuAction(dm_cmd::Stop)->setEnabled(anyRow && tasks_->CanStopSelected());
    MenuAction(dm_cmd::New)->setEnabled(true);
    for (platform::UINT id :
         {dm_cmd::Modify, dm_cmd::Clone, dm_cmd::OpenFile, dm_cmd::GotoFile, dm_cmd::ClearLog})
        MenuAction(id)->setEnabled(oneRow);
    groupMenu_->menuAction()->setEnabled(several);
}

void CDmPage::UpdateButtons() {
    const size_t selected = tasks_->SelectedIds().size();
    Button(dm_cmd::ModifyButton)->setEnabled(selected == 1);
    Button(dm_cmd::DeleteButton)->setEnabled(selected > 0);
    Button(dm_cmd::RunButton)->setEnabled(tasks_->CanRunSelected());
    Button(dm_cmd::StopButton)->setEnabled(tasks_->CanStopSelected());
}

// The position is in viewport coordinates, as itemAt expects, and is mapped to the screen only for
// showing the menu. The selection is settled before PrepareContextMenu, which reads it.
void CDmPage::ShowContextMenu(const QPoint& position) {
    QTreeWidgetItem* row = tasks_->itemAt(position);
    // A right-click on a row outside a multiple selection makes that row the selection.
    if (row != nullptr && !row->isSelected())
        tasks_->SelectOnly(row);
    PrepareContextMenu(row != nullptr);
    menu_->exec(tasks_->viewport()->mapToGlobal(position));
}

platform::HWND CDmPage::MessageWindow() const {
    return window_ ? window_->Handle() : 0;
}

platform::LRESULT CDmPage::OnMessage(platform::UINT message, platform::WPARAM wParam,
                                     platform::LPARAM lParam) {
    switch (message) {
    case WM_TW_DOWNLOAD:
        OnDmNotify(wParam, lParam);
        return 0;
    case WM_TW_DROPPED_LINK:
        OnDroppedLink(wParam, lParam);
        return 0;
    case WM_TW_ZIP_MEMBERS:
        OnZipMembers(wParam, lParam);
        return 0;
    case WM_TW_SPLITTER_H:
        OnSplitter(wParam);
        return 0;
    case WM_COMMAND:
        OnCommand(static_cast<platform::UINT>(wParam));
        return 0;
    default:
        return 0;
    }
}

// The meaning of lParam depends on the notice: for a snapshot it is a pointer to a heap record,
// for a finished task it is the task number.
void CDmPage::OnDmNotify(platform::WPARAM what, platform::LPARAM lParam) {
    switch (what) {
    case dm_notify::kSnapshot:
        // Ownership of the record passes to the page here, so it is freed on each path through
        // OnSnapshot, including the early returns.
        OnSnapshot(std::unique_ptr<DmTaskInfo>(reinterpret_cast<DmTaskInfo*>(lParam)));
        return;
    case dm_notify::kLogChanged:
        log_->Update();
        return;
    case dm_notify::kListReloaded:
        Reload();
        return;
    case dm_notify::kFinished:
        OnFinished(static_cast<int32_t>(lParam));
        return;
    default:
        return;
    }
}

void CDmPage::OnSnapshot(std::unique_ptr<DmTaskInfo> info) {
    if (!info)
        return;
    // A snapshot of a task deleted meanwhile adds no row.
    if (tasks_->RowOf(info->Id) == nullptr) {
        CDownloadMgr* manager = Manager();
        if (manager == nullptr || !manager->FindTask(info->Id))
            return;
    }
    tasks_->SetTask(*info);
    UpdateButtons();
    if (info->Id == focusedId_) {
        // The copy is kept so that OnSecond can redraw the values with a newer time without asking
        // the manager.
        focusedInfo_ = *info;
        info_->ShowTask(focusedInfo_, platform::Now());
    }
}

void CDmPage::Reload() {
    tasks_->ClearTasks();
    // Without this reset, a reload that ends on the same task number would look like no change to
    // OnFocusChanged, and the panes emptied here would stay empty.
    focusedId_ = -1;
    info_->ClearValues();
    log_->Reset();
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    const int count = manager->Count();
    for (int i = 0; i < count; ++i) {
        if (auto task = manager->GetTask(i)) {
            DmTaskInfo info;
            task->TakeSnapshot(info);
            tasks_->SetTask(info);
        }
    }
    if (tasks_->topLevelItemCount() > 0)
        tasks_->SelectOnly(tasks_->topLevelItem(tasks_->topLevelItemCount() - 1));
    UpdateButtons();
}

// Reads the state straight from the manager, for commands that have just changed a task and should
// not wait for its next snapshot. A task the manager no longer knows is left alone.
void CDmPage::RefreshRow(int32_t id) {
    CDownloadMgr* manager = Manager();
    auto task = manager != nullptr ? manager->FindTask(id) : nullptr;
    if (!task)
        return;
    DmTaskInfo info;
    task->TakeSnapshot(info);
    tasks_->SetTask(info);
    UpdateButtons();
    if (id == focusedId_) {
        focusedInfo_ = info;
        info_->ShowTask(focusedInfo_, platform::Now());
    }
}

void CDmPage::OnFocusChanged() {
    const int32_t id = tasks_->FocusedId();
    // Signals that leave the same task focused stop here, which avoids reading its whole log
    // again.
    if (id == focusedId_)
        return;
    focusedId_ = id;
    CDownloadMgr* manager = Manager();
    auto task = manager != nullptr && id >= 0 ? manager->FindTask(id) : nullptr;
    if (!task) {
        info_->ClearValues();
        log_->Reset();
        return;
    }
    task->TakeSnapshot(focusedInfo_);
    info_->ShowTask(focusedInfo_, platform::Now());
    log_->Load(task->GetDataPath("log"));
}

void CDmPage::ReloadFocusedLog() {
    CDownloadMgr* manager = Manager();
    auto task = manager != nullptr && focusedId_ >= 0 ? manager->FindTask(focusedId_) : nullptr;
    if (task)
        log_->Load(task->GetDataPath("log"));
    else
        log_->Reset();
}

void CDmPage::OnSecond() {
    // The elapsed time runs on between snapshots.
    if (focusedId_ >= 0 && focusedInfo_.Status == dm::kRunning)
        info_->ShowTask(focusedInfo_, platform::Now());
}

// Works through finished tasks one at a time. If task 9 finishes while InformFinished is still
// busy with task 7, the nested call only queues 9 and returns, and the outer loop takes it after
// 7. The number is removed from the queue before the call, so entries added meanwhile do not
// disturb it.
void CDmPage::OnFinished(int32_t id) {
    finished_.push_back(id);
    if (workingFinished_)
        return; // the loop below takes it
    workingFinished_ = true;
    while (!finished_.empty()) {
        const int32_t next = finished_.front();
        finished_.pop_front();
        InformFinished(next);
    }
    workingFinished_ = false;
}

// Exactly one of the two lists is visible. Showing the log list also lets it size columns it could
// not measure while hidden.
void CDmPage::ShowLowerPane() {
    const bool showInfo = infoButton_->isChecked();
    info_->setVisible(showInfo);
    log_->setVisible(!showInfo);
}

void CDmPage::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad arrives with the keypad modifier, so that one is accepted too; with
    // Ctrl, Shift or Alt the key goes to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnCommand(dm_cmd::Modify);
            return;
        case Qt::Key_Insert:
            OnCommand(dm_cmd::New);
            return;
        case Qt::Key_Delete:
            // The key asks before deleting, unlike the Delete button and menu entry.
            OnCommand(dm_cmd::ConfirmedDelete);
            return;
        default:
            break;
        }
    }
    CBasePage::keyPressEvent(event);
}

void CDmPage::resizeEvent(QResizeEvent* event) {
    CBasePage::resizeEvent(event);
    UpdateLayout();
}

void CDmPage::UpdateLayout() {
    if (splitter_ == nullptr)
        return; // still being built
    const int height = this->height();
    const int buttonsWidth = buttons_->sizeHint().width();
    const int buttonsLeft = std::max(kMargin, width() - kMargin - buttonsWidth);
    buttons_->setGeometry(buttonsLeft, kMargin, buttonsWidth, std::max(0, height - 2 * kMargin));
    // Width of the column left of the buttons: one margin is taken off at the window's edge and
    // one between the column and the buttons.
    const int left = std::max(0, buttonsLeft - kMargin - kMargin);

    // A negative splitterPos_ means no position was chosen, and the bar goes to about a third: a
    // height of 620 gives (620 - 20) / 3 = 200, within the upper limit of 620 - 20 - 6 = 594. The
    // minimum is applied last and therefore wins in a tiny window: a height of 30 gives 3, which
    // is raised to 20.
    int position = splitterPos_ >= 0 ? splitterPos_ : (height - 20) / 3;
    position = std::min(position, height - kMinBelowSplitter - kBarHeight);
    position = std::max(position, kMinListHeight);
    // The limited position is kept apart from splitterPos_, so a window made small and then large
    // again gets back the position the user chose.
    shownSplitterPos_ = position;
    tasks_->setGeometry(kMargin, kMargin, left, position - kMargin);
    splitter_->setGeometry(kMargin, position, left, kBarHeight);

    int y = position + kBarHeight + 2;
    const int rowHeight = infoButton_->sizeHint().height();
    infoButton_->setGeometry(kMargin, y, infoButton_->sizeHint().width(), rowHeight);
    logButton_->setGeometry(kMargin + infoButton_->sizeHint().width() + 12, y,
                            logButton_->sizeHint().width(), rowHeight);
    y += rowHeight + 2;
    // Both lists get the same rectangle, so switching between them needs no new layout.
    const QRect pane(kMargin, y, left, std::max(0, height - kMargin - y));
    info_->setGeometry(pane);
    log_->setGeometry(pane);
}

void CDmPage::OnSplitter(platform::WPARAM what) {
    switch (what) {
    case 0: // drag starts
        dragStart_ = shownSplitterPos_;
        dragOffset_ = splitter_->LastPosition().y();
        return;
    case 2: { // moved
        // The bar moves by the distance since the drag began: a start at 200 with offset 3 and a
        // last position of 53 gives 250. A result outside the limits is ignored and the last
        // accepted position stays.
        const int y = dragStart_ + splitter_->LastPosition().y() - dragOffset_;
        if (y >= kMinListHeight && y <= height() - kMinBelowSplitter - kBarHeight) {
            splitterPos_ = y;
            UpdateLayout();
        }
        return;
    }
    case 1: // drag ends
        UpdateLayout();
        return;
    default:
        return;
    }
}

// Empty without a main dialog. SaveSettings and LoadSettings return on an empty key, and that
// check is what allows them to use MainDialog() untested afterwards.
std::string CDmPage::LayoutKey() const {
    CMainDialogApi* main = MainDialog();
    return main != nullptr ? main->LayoutKey() + "\\DM Page" : std::string();
}

void CDmPage::SaveSettings() {
    const std::string key = LayoutKey();
    if (key.empty())
        return;
    // Stores the chosen position, not the limited one on screen. It is still -1 if none was ever
    // chosen, and LoadSettings takes only values above 0, so the default third remains in force.
    WriteSplitterPosition(key, splitterPos_);
    tasks_->ShowAllColumns(); // a column hidden for want of room keeps its stored width
    MainDialog()->SaveColumnWidths(key + "\\TaskList", *tasks_->header());
    tasks_->FitColumns();
    MainDialog()->SaveColumnWidths(key + "\\InfoList", *info_->header());
}

void CDmPage::LoadSettings() {
    const std::string key = LayoutKey();
    if (key.empty())
        return;
    if (const int position = ReadSplitterPosition(key); position > 0)
        splitterPos_ = position;
    // Widths are loaded into the full set of columns, matching how SaveSettings stores them;
    // FitColumns then adapts the list to the room it has.
    tasks_->ShowAllColumns();
    MainDialog()->LoadColumnWidths(key + "\\TaskList", *tasks_->header());
    tasks_->FitColumns();
    MainDialog()->LoadColumnWidths(key + "\\InfoList", *info_->header());
    UpdateLayout();
}
