// The Favorites tab: its commands, menus, keys, the properties loop and drag and drop.
#include "bookmarks/page/page_bookmark.h"

#include "app/options.h"
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_keeper.h"
#include "bookmarks/exchange_choice.h"
#include "bookmarks/page/bookmark_dlg.h"
#include "bookmarks/page/bookmark_drag.h"
#include "bookmarks/page/bookmark_history.h"
#include "bookmarks/page/bookmark_import_dlg.h"
#include "bookmarks/page/bookmark_list.h"
#include "bookmarks/page/bookmark_tree.h"
#include "platform/desktop/desktop.h"
#include "resources/string_table.h"
#include "pagekit/main_dialog_api.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

#include <memory>

namespace {

/// The node's values taken over from the dialog's scratch copy (dates unchanged).
void TakeValues(CBookmark& node, const CBookmark& scratch) {
    // The name is copied for folders and items alike, while the address is taken over for items
    // alone, so a folder never gets the scratch copy's Url.
    node.SetName(scratch.Name());
    if (!node.IsFolder())
        node.SetUrl(scratch.Url());
    node.SetNote(scratch.Note());
}

} // namespace

void CPageBookmark::BuildMenus() {
    // Builds one popup menu from (text, command) pairs. The entries keep the order given here, and
    // the Prepare...Menu methods address them by that index, so inserting or moving an entry means
    // changing the indexes there too.
    const auto make = [this](std::initializer_list<std::pair<QString, unsigned>> items) {
        auto* menu = new QMenu(this);
        for (const auto& [text, id] : items) {
            QAction* action = menu->addAction(text);
            // The loop variables refer to elements of the initializer list, which is gone once the
            // menu is built. The lambda therefore captures a plain copy of the number.
            const unsigned command = id;
            connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        }
        return menu;
    };
    treeMenu = make({{tr("New &Folder"), NewFolder},
                     {tr("&Delete"), DeleteFolder},
                     {tr("&Properties"), FolderProperties}});
    listMenu = make({{tr("&Open"), Open},
                     {tr("New &Folder"), NewFolder},
                     {tr("New &Item"), NewItem},
                     {tr("&Delete"), DeleteRows},
                     {tr("&Properties"), RowProperties}});
    historyMenu = make({{tr("&Go to"), HistoryGoTo},
                        {tr("Copy &Location"), HistoryCopy},
                        {tr("&Add to bookmarks"), HistoryAdd},
                        {tr("&Delete"), HistoryDelete}});
    for (auto [keys, command] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Up), Up},
                                 std::pair{QKeySequence(Qt::CTRL | Qt::Key_Down), Down}}) {
        auto* shortcut = new QShortcut(keys, this);
        // With this context the shortcut works while the focus is on the tab or one of its child
        // widgets, and stays quiet when the focus is elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const unsigned id = command;
        connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
    }
}

// Called just before the tree menu opens. Entries 1 and 2 are Delete and Properties, which need a
// folder; New Folder stays available on empty space because it works on `current`.
void CPageBookmark::PrepareTreeMenu(bool onRow) {
    const QList<QAction*> actions = treeMenu->actions();
    actions[1]->setEnabled(onRow);
    actions[2]->setEnabled(onRow);
}

void CPageBookmark::PrepareListMenu(bool onRow) {
    const QList<QAction*> actions = listMenu->actions();
    // Open and Properties act on the single focused row, so they are disabled for a multiple
    // selection. Delete (entry 3) goes through the whole selection and needs just a row under the
    // click.
    const bool several = list->selectedItems().size() > 1;
    actions[0]->setEnabled(onRow && !several);
    actions[3]->setEnabled(onRow);
    actions[4]->setEnabled(onRow && !several);
}

void CPageBookmark::PrepareHistoryMenu(bool onRow) {
    const QList<QAction*> actions = historyMenu->actions();
    // Go to acts on the focused entry alone, so it is disabled when several rows are selected.
    const bool several = history->selectedItems().size() > 1;
    actions[0]->setEnabled(onRow && !several);
    actions[1]->setEnabled(onRow);
}

void CPageBookmark::ConnectViews() {
    // Key presses in these two views pass through eventFilter before the widgets see them.
    tree->installEventFilter(this);
    list->installEventFilter(this);
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
        // `current` follows the tree's current row. A row change that yields no folder leaves
        // `current` and the contents as they were.
        if (CBookmark* folder = CBookmarkTree::FolderOf(row)) {
            current = folder;
            RebuildContents();
        }
    });
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* row = tree->itemAt(pos);
        // Selecting the clicked row first also makes it `current` through the handler above, so
        // New Folder from this menu creates the folder inside the row that was clicked.
        if (row != nullptr)
            tree->setCurrentItem(row);
        PrepareTreeMenu(row != nullptr);
        treeMenu->exec(tree->viewport()->mapToGlobal(pos));
    });
    connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* row = list->itemAt(pos);
        // With two or more rows selected the selection is left alone, so that a right click does
        // not reduce it and Delete still applies to the whole group.
        if (row != nullptr && list->selectedItems().size() < 2)
            list->setCurrentItem(row);
        PrepareListMenu(row != nullptr);
        listMenu->exec(list->viewport()->mapToGlobal(pos));
    });
    connect(history, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* row = history->itemAt(pos);
        if (row != nullptr && history->selectedItems().size() < 2)
            history->setCurrentItem(row);
        PrepareHistoryMenu(row != nullptr);
        historyMenu->exec(history->viewport()->mapToGlobal(pos));
    });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { OnCommand(Open); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateButtons();
        UpdateStatus();
    });
    // The current row can change without the selection changing, for example when the focus moves
    // by keyboard, so the status text needs this signal as well.
    connect(list, &QTreeWidget::currentItemChanged, this, [this] { UpdateStatus(); });

    tree->hooks.startDrag = [this] { StartDrag(CBookmarkDrag::FromTree); };
    tree->hooks.canDrop = [this](const QMimeData* data, QPoint pos) {
        return CanDropOn(data, CBookmarkTree::FolderOf(tree->itemAt(pos)), false);
    };
    tree->hooks.drop = [this](const QMimeData* data, QPoint pos) {
        // The folder is looked up before RebuildTree, since the position and the row under it mean
        // nothing afterwards. The bookmark pointer, unlike the row, can still be used to show the
        // target folder.
        CBookmark* folder = CBookmarkTree::FolderOf(tree->itemAt(pos));
        if (DropOn(data, folder)) {
            RebuildTree();
            SetCurrentFolder(folder);
        }
    };
    list->hooks.startDrag = [this] { StartDrag(CBookmarkDrag::FromList); };
    list->hooks.canDrop = [this](const QMimeData* data, QPoint pos) {
        QTreeWidgetItem* row = list->itemAt(pos);
        // A drop on a row goes into that row's node, and a drop on free space goes into the folder
        // being shown.
        CBookmark* node = row ? CBookmarkList::NodeOf(row) : current;
        // Links from a browser may land on the list's free space: the folder shown.
        if (row == nullptr && CBookmarkDrag::From(data) != nullptr)
            return false;
        // A row may hold an item or a separator, so the node must prove to be a folder before the
        // general check runs.
        return node != nullptr && node->IsFolder() && CanDropOn(data, node, true);
    };
    list->hooks.drop = [this](const QMimeData* data, QPoint pos) {
        QTreeWidgetItem* row = list->itemAt(pos);
        CBookmark* folder = row ? CBookmarkList::NodeOf(row) : current;
        if (DropOn(data, folder)) {
            RebuildTree();
            RebuildContents();
            // After a drop on a folder row that row is found again by its node and made current. A
            // drop on free space has the shown folder as its target, and if no row is found for it
            // nothing is selected.
            if (QTreeWidgetItem* target = list->RowOfNode(folder))
                list->setCurrentItem(target);
        }
    };
    history->hooks.startDrag = [this] { StartDrag(CBookmarkDrag::FromHistory); };
}

// Handles two kinds of data: the tab's own drags, judged by the drag object, and links from
// outside, judged by their addresses. `onList` matters for the first kind alone, where a folder
// dragged from the tree is refused by the list.
bool CPageBookmark::CanDropOn(const QMimeData* data, CBookmark* folder, bool onList) const {
    if (folder == nullptr || !folder->IsFolder())
        return false;
    if (const CBookmarkDrag* drag = CBookmarkDrag::From(data)) {
        if (onList && drag->Kind() == CBookmarkDrag::FromTree)
            return false;
        return drag->CanMoveTo(*folder);
    }
    for (const CDroppedUrl& url : DroppedUrls(data)) {
        // One new address is enough to accept the drop. With two links of which one is already in
        // the folder the result is true; with both present, or with no links at all, it is false.
        if (folder->Items().Find(url.url.toStdString()) == nullptr)
            return true;
    }
    return false;
}

bool CPageBookmark::DropOn(const QMimeData* data, CBookmark* folder) {
    // The check is repeated here because DropOn is public and may be called without a preceding
    // canDrop. It also guarantees that `folder` is not null below.
    if (!CanDropOn(data, folder, false))
        return false;
    if (const CBookmarkDrag* drag = CBookmarkDrag::From(data)) {
        // Forget is called while the nodes are still in their old place, before MoveTo changes
        // their position, in the same order as in DeleteNode.
        for (const CBookmark* node : drag->Nodes())
            keeper->Forget(*node);
        return drag->MoveTo(*folder);
    }
    bool added = false;
    for (const CDroppedUrl& url : DroppedUrls(data)) {
        // A link that arrives without a title is named by its address.
        const std::string name = (url.title.isEmpty() ? url.url : url.title).toStdString();
        // A link that AddItemTo refuses is skipped and the rest are still tried. The result is
        // true as soon as one was added, which tells the caller to rebuild the views.
        if (AddItemTo(*folder, name, url.url.toStdString()) == bookmark_error::kOk) {
            keeper->QueueHost(url.url.toStdString());
            added = true;
        }
    }
    return added;
}

void CPageBookmark::StartDrag(int source) {
    std::vector<CBookmark*> nodes;
    if (source == CBookmarkDrag::FromTree) {
        CBookmark* folder = tree->SelectedFolder();
        // The root cannot be dragged; the node list then stays empty.
        if (folder != nullptr && folder != &keeper->Root())
            nodes.push_back(folder);
    } else if (source == CBookmarkDrag::FromList) {
        nodes = list->SelectedNodes();
    } else {
        // History entries are not bookmarks, so each selected one is represented by a new node
        // without a parent, made from its title and address. Drags from the tree and the list
        // carry the existing nodes instead.
        for (const CTwNavigated* entry : history->SelectedEntries())
            nodes.push_back(new CBookmark(nullptr, entry->title, entry->url));
    }
    CBookmarkDrag::Run(source == CBookmarkDrag::FromTree ? static_cast<QWidget*>(tree)
                                                         : static_cast<QWidget*>(list),
                       static_cast<CBookmarkDrag::Source>(source), std::move(nodes));
    // A drag out of the list may have moved its nodes to another folder, so the rows are rebuilt
    // from what `current` holds now.
    if (source == CBookmarkDrag::FromList)
        RebuildContents();
}

// Returning true consumes the key, and returning false passes it on to the widget for its normal
// handling. Events other than key presses, and other watched objects, go to the base class.
bool CPageBookmark::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != tree && watched != list))
        return CBasePage::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool control = key->modifiers() & Qt::ControlModifier;
    const bool inList = watched == list;
    switch (key->key()) {
    case Qt::Key_Backspace:
        // Goes up one folder. At the root there is no parent and nothing happens, but the key is
        // still consumed.
        if (current != nullptr && current->Parent() != nullptr)
            SetCurrentFolder(current->Parent());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The tree keeps its own handling of Return; in the list it opens the row, or shows its
        // properties with Ctrl held.
        if (!inList)
            return false;
        OnCommand(control ? RowProperties : Open);
        return true;
    case Qt::Key_Insert:
        OnCommand(control ? NewFolder : NewItem);
        return true;
    case Qt::Key_Delete:
        OnCommand(inList ? DeleteRows : DeleteFolder);
        return true;
    default:
        return false;
    }
}

// The single entry point for menu entries, shortcuts and the keys caught in eventFilter. A number
// without a case is ignored.
void CPageBookmark::OnCommand(unsigned command) {
    switch (command) {
    case NewFolder:
        DoNewFolder();
        break;
    case NewItem:
        DoNewItem();
        break;
    case DeleteFolder:
        DoDeleteFolder();
        break;
    case FolderProperties:
        DoFolderProperties();
        break;
    case Open:
        DoOpen();
        break;
    case DeleteRows:
        DoDeleteRows();
        break;
    case RowProperties:
        DoRowProperties();
        break;
    case HistoryGoTo:
        DoHistoryGoTo();
        break;
    case HistoryCopy:
        DoHistoryCopy();
        break;
    case HistoryAdd:
        DoHistoryAdd();
        break;
    case HistoryDelete:
        DoHistoryDelete();
        break;
    case Import:
    case Export:
    case Synchronize:
        DoExchange(command);
        break;
    case ImportFile:
        DoImportFile();
        break;
    case ExportFile:
        DoExportFile();
        break;
    case Options:
        // The options belong to the main dialog; when there is none, the command does nothing.
        if (CMainDialogApi* main = MainDialog())
            main->OnOptions();
        break;
    case Up:
        DoMove(true);
        break;
    case Down:
        DoMove(false);
        break;
    default:
        break;
    }
}

int CPageBookmark::AddFolderTo(CBookmark& folder, const std::string& name) {
    // The unique_ptr owns the node until AddChild accepts it. On success release() leaves it to
    // the folder; on an error it is destroyed on return, so the caller has nothing to clean up.
    auto node = std::make_unique<CBookmark>(nullptr, name);
    const int result = folder.AddChild(node.get());
    if (result == bookmark_error::kOk)
        node.release();
    return result;
}

int CPageBookmark::AddItemTo(CBookmark& folder, const std::string& name, const std::string& url) {
    auto node = std::make_unique<CBookmark>(nullptr, name, url);
    const int result = folder.AddChild(node.get());
    if (result == bookmark_error::kOk)
        node.release();
    return result;
}

// The user edits a copy, and `node` is written once the values pass the check. Cancel at any round
// therefore leaves `node` untouched, which lets the same method serve existing nodes and new ones
// not yet in a folder.
bool CPageBookmark::EditNode(CBookmark& node) {
    std::unique_ptr<CBookmark> typed = node.CopyNode();
    for (;;) {
        CBookmarkDlg dialog(*typed, this);
        if (RunDialog(dialog) != QDialog::Accepted)
            return false;
        // What was typed is kept for the next round. If a name is refused, the message appears and
        // the dialog opens again with the refused values rather than the original ones.
        typed = dialog.Scratch().CopyNode();
        std::string message;
        // CheckDuplicate returns true when the values are acceptable; otherwise it fills `message`
        // with the text shown below.
        if (CBookmark::CheckDuplicate(node, *typed, message)) {
            TakeValues(node, *typed);
            return true;
        }
        Show(resources::LoadString(309) + ": " + message);
    }
}

void CPageBookmark::DoNewFolder() {
    auto folder = std::make_unique<CBookmark>(nullptr, resources::LoadString(314));
    // The new folder has no parent while it is edited, so cancelling just destroys it. It is added
    // to `current`, which must be set by then.
    if (!EditNode(*folder))
        return;
    const int result = current->AddChild(folder.get());
    if (result != bookmark_error::kOk) {
        // The bookmark error numbers double as string table numbers, so the result can be loaded
        // as the message directly.
        Show(resources::LoadString(static_cast<unsigned>(result)));
        return;
    }
    folder.release();
    // A folder appears in both the tree and the contents, so both are rebuilt.
    RebuildTree();
    RebuildContents();
}

void CPageBookmark::DoNewItem() {
    auto item = std::make_unique<CBookmark>(nullptr, resources::LoadString(316),
                                            resources::LoadString(317));
    if (!EditNode(*item))
        return;
    const int result = current->AddChild(item.get());
    if (result != bookmark_error::kOk) {
        Show(resources::LoadString(static_cast<unsigned>(result)));
        return;
    }
    // release() hands the item over to the folder that has accepted it and returns the pointer,
    // which is still needed to read the address. The tree is not rebuilt, as the new node is not a
    // folder.
    keeper->QueueHost(item.release()->Url());
    RebuildContents();
}

void CPageBookmark::DeleteNode(CBookmark* node) {
    if (node == nullptr)
        return;
    // Forget needs the node intact, so it has to come before the removal.
    keeper->Forget(*node);
    // The root belongs to the keeper and has no parent to be removed from, so deleting it means
    // emptying it.
    if (node == &keeper->Root()) {
        keeper->Root().Clear();
        return;
    }
    if (node->Parent() != nullptr)
        node->Parent()->RemoveChild(node, true);
}

void CPageBookmark::DoDeleteFolder() {
    CBookmark* folder = tree->SelectedFolder();
    if (folder == nullptr)
        return;
    if (folder == &keeper->Root() && !ConfirmDeleteAll())
        return;
    // Read now, because `folder` must not be touched after DeleteNode.
    CBookmark* parent = folder->Parent();
    // The current folder may lie inside the one going away.
    for (const CBookmark* at = current; at; at = at->Parent()) {
        if (at == folder) {
            current = parent ? parent : &keeper->Root();
            break;
        }
    }
    DeleteNode(folder);
    RebuildTree();
    // Shows `current` again in the rebuilt tree, whether or not it was changed above.
    SetCurrentFolder(current);
}

bool CPageBookmark::ConfirmDeleteAll() {
    // An empty tree has nothing to lose, so no question is asked.
    if (keeper->Root().Children().empty())
        return true;
    QMessageBox box(QMessageBox::Warning, Title(),
                    tr("Delete every bookmark and folder? This cannot be undone."),
                    QMessageBox::Yes | QMessageBox::No, this);
    // No is the default, so pressing Return by habit deletes nothing. A result other than Yes
    // counts as a refusal.
    box.setDefaultButton(QMessageBox::No);
    return RunDialog(box) == QMessageBox::Yes;
}

void CPageBookmark::DoFolderProperties() {
    CBookmark* folder = tree->SelectedFolder();
    // The order of the tests matters: EditNode opens the dialog, so it comes last and runs just
    // for a folder other than the root.
    if (folder == nullptr || folder == &keeper->Root() || !EditNode(*folder))
        return;
    if (QTreeWidgetItem* row = tree->RowOf(folder))
        row->setText(0, CBookmarkTree::FolderText(*folder));
    // The edited folder may be a row of the contents as well, so that view is refreshed too.
    RebuildContents();
}

void CPageBookmark::DoOpen() {
    CBookmark* node = list->FocusedNode();
    if (node == nullptr)
        return;
    // Opening a folder stays within the tab and shows its contents, a separator does nothing, and
    // an item's address goes to the desktop.
    if (node->IsFolder()) {
        SetCurrentFolder(node);
        return;
    }
    if (node->IsSeparator())
        return;
    std::string error;
    if (!platform::Desktop::Current().Open(node->Url(), error))
        Show(error);
}

void CPageBookmark::DoDeleteRows() {
    // The row index is taken before the deletion, since the row objects do not survive the
    // rebuild.
    const int focus = list->indexOfTopLevelItem(list->currentItem());
    const std::vector<CBookmark*> nodes = list->SelectedNodes();
    if (nodes.empty())
        return;
    for (CBookmark* node : nodes)
        DeleteNode(node);
    RebuildTree();
    SetCurrentFolder(current);
    const int count = list->topLevelItemCount();
    if (count == 0)
        return;
    // Puts the cursor near where it was. With five rows, the cursor on index 4 and two rows
    // deleted, three remain and min(4, 2) selects index 2. Without a current row the index is -1,
    // which becomes 0.
    QTreeWidgetItem* row = list->topLevelItem(std::min(std::max(focus, 0), count - 1));
    list->setCurrentItem(row);
    row->setSelected(true);
    list->scrollToItem(row);
}

void CPageBookmark::DoRowProperties() {
    CBookmark* node = list->FocusedNode();
    if (node == nullptr || node->IsSeparator() || !EditNode(*node))
        return;
    if (node->IsFolder()) {
        if (QTreeWidgetItem* row = tree->RowOf(node))
            row->setText(0, QString::fromStdString(node->Name()));
    }
    list->UpdateRow(list->currentItem());
    UpdateStatus();
}

void CPageBookmark::DoMove(bool upwards) {
    const std::vector<CBookmark*> nodes = list->SelectedNodes();
    // Moving works on exactly one node that has a parent, the same condition under which
    // UpdateButtons enables the buttons. The test is needed here because the shortcuts reach this
    // method without the buttons.
    if (nodes.size() != 1 || nodes[0]->Parent() == nullptr)
        return;
    CBookmark* node = nodes[0];
    CBookmark* parent = node->Parent();
    // False means that the node did not move, and then nothing needs redrawing.
    if (!(upwards ? parent->MoveUp(*node) : parent->MoveDown(*node)))
        return;
    if (node->IsFolder())
        RebuildTree();
    RebuildContents();
    // The rebuild replaced the rows, so the moved node is looked up and selected again. The same
    // command can then be repeated, and the selection signal updates the buttons for the new
    // position.
    if (QTreeWidgetItem* row = list->RowOfNode(node)) {
        list->setCurrentItem(row);
        row->setSelected(true);
    }
}

void CPageBookmark::UpdateButtons() {
    const std::vector<CBookmark*> nodes = list->SelectedNodes();
    // The size test comes first, so nodes[0] is not read when nothing is selected. `one` guards
    // the two calls below in the same way.
    const bool one = nodes.size() == 1 && nodes[0]->Parent() != nullptr;
    up->setEnabled(one && nodes[0]->Parent()->CanMoveUp(*nodes[0]));
    down->setEnabled(one && nodes[0]->Parent()->CanMoveDown(*nodes[0]));
}

void CPageBookmark::UpdateStatus() {
    const CBookmark* node = list->FocusedNode();
    // The status text describes the focused row while the list has the keyboard focus; otherwise
    // it is cleared.
    if (node == nullptr || !list->hasFocus()) {
        status->clear();
        return;
    }
    QString text = QString::fromStdString(node->IsFolder() ? node->Note() : node->Url());
    // A folder's note may have several lines, so line breaks are shown as a visible \n to keep the
    // text on one line.
    status->setText(text.replace("\r\n", "\\n"));
}

void CPageBookmark::DoHistoryGoTo() {
    const CTwNavigated* entry = history->FocusedEntry();
    std::string error;
    if (entry != nullptr && !platform::Desktop::Current().Open(entry->url, error))
        Show(error);
}

void CPageBookmark::DoHistoryCopy() {
    const CTwNavigated* entry = history->FocusedEntry();
    if (entry != nullptr && !platform::Desktop::Current().SetClipboardText(entry->url))
        Show(resources::LoadString(228));
}

void CPageBookmark::DoHistoryAdd() {
    // The target is the folder selected in the tree, or the root when none is selected.
    CBookmark* folder = tree->SelectedFolder() ? tree->SelectedFolder() : &keeper->Root();
    for (const CTwNavigated* entry : history->SelectedEntries()) {
        const int result = AddItemTo(*folder, entry->title, entry->url);
        if (result != bookmark_error::kOk) {
            Show(resources::LoadString(static_cast<unsigned>(result)));
            // Stops at the first error, so several refused entries give one message. Entries added
            // before it stay in the folder.
            break;
        }
    }
    RebuildContents();
}

void CPageBookmark::DoHistoryDelete() {
    for (CTwNavigated* entry : history->SelectedEntries()) {
        // The row is removed first, while the entry it refers to is still in the keeper's history.
        history->RemoveEntry(*entry);
        keeper->History().Remove(entry);
    }
    UpdateEmptyHints();
}

// Carries out an exchange without asking anything, so DoExchange calls it after its dialog and
// other callers can supply the choice themselves.
void CPageBookmark::RunExchange(CBookmarkExchange::Command command, const CExchangeChoice& choice) {
    CBookmarkExchange exchange(keeper->Root());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    exchange.Run(command, choice);
    QApplication::restoreOverrideCursor();
    // Export leaves the bookmark tree as it is; the other two commands may change it, so the views
    // are rebuilt.
    if (command != CBookmarkExchange::Command::Export) {
        RebuildTree();
        RebuildContents();
    }
    ShowExchangeResult(exchange, std::string());
}

void CPageBookmark::ShowExchangeResult(const CBookmarkExchange& exchange, const std::string& done) {
    std::string text;
    for (const std::string& message : exchange.Messages())
        text += message + "\n";
    const std::string skipped = exchange.Report().SkippedText();
    // `done` introduces the list of skipped entries and is used when there are no other messages.
    // Without messages and without skipped entries the text stays empty and nothing is shown, so a
    // complete import ends silently.
    if (!skipped.empty())
        text += (text.empty() ? done : std::string()) + skipped;
    if (!text.empty())
        Show(text);
}

void CPageBookmark::DoExchange(unsigned command) {
    const unsigned title = command == Import ? 322 : command == Export ? 323 : 324;
    CBookmarkImportDlg dialog(title, InstalledBrowsers(), this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    const CExchangeChoice choice = dialog.Choice();
    // With no browser ticked there is nothing to exchange, so OK then has the same effect as
    // Cancel.
    if (!choice.ie && !choice.ns3 && !choice.ns4)
        return;
    RunExchange(command == Import   ? CBookmarkExchange::Command::Import
                : command == Export ? CBookmarkExchange::Command::Export
                                    : CBookmarkExchange::Command::Synchronize,
                choice);
}

bool CPageBookmark::ImportFromFile(const std::string& path) {
    CBookmarkExchange exchange(keeper->Root());
    const bool ok = exchange.ImportFile(path);
    // The views are rebuilt whatever `ok` says, so they match the tree after a failed import too.
    RebuildTree();
    RebuildContents();
    const CExchangeReport& report = exchange.Report();
    // With 12 items and 3 folders in the report this reads "Imported 12 bookmarks in 3 folders.
    // Some were not:", followed by the skipped entries. ShowExchangeResult drops it when nothing
    // was skipped.
    ShowExchangeResult(exchange, "Imported " + std::to_string(report.items) + " bookmarks in " +
                                     std::to_string(report.folders) + " folders. Some were not:\n");
    return ok;
}

bool CPageBookmark::ExportToFile(const std::string& path) {
    CBookmarkExchange exchange(keeper->Root());
    // Exporting reads the tree into a file, so unlike the import no view needs rebuilding.
    const bool ok = exchange.ExportFile(path);
    ShowExchangeResult(exchange, std::string());
    return ok;
}

void CPageBookmark::DoImportFile() {
    QFileDialog dialog(this, tr("Import bookmarks from file"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Bookmark files (*.html *.htm)"), tr("All files (*)")});
    // The dialog runs through RunDialog, so a test can answer it. An accepted dialog without a
    // chosen file is ignored, as first() needs a list that is not empty.
    if (RunDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ImportFromFile(dialog.selectedFiles().first().toStdString());
}

void CPageBookmark::DoExportFile() {
    QFileDialog dialog(this, tr("Export bookmarks to file"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one: "links" is saved as "links.html".
    dialog.setDefaultSuffix("html");
    dialog.selectFile("bookmarks.html");
    dialog.setNameFilters({tr("Bookmark files (*.html *.htm)"), tr("All files (*)")});
    if (RunDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ExportToFile(dialog.selectedFiles().first().toStdString());
}
