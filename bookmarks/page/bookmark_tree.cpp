/*
 * Mirrors the bookmark folders as tree rows, with links in both directions: a row stores the
 * address of its folder, and the folder stores the address of its row in treeItem. RowOf() and
 * FolderOf() are therefore direct lookups without a search. Rebuild() replaces the rows and writes
 * both links again while it walks down from the root.
 */
#include "bookmarks/page/bookmark_tree.h"

#include "bookmarks/bookmark.h"
#include "bookmarks/page/bookmark_icons.h"

#include <QApplication>

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

} // namespace

CBookmarkTree::CBookmarkTree(QWidget* parent) : CDropView(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setAutoScrollMargin(8);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setUniformRowHeights(true);
}

void CBookmarkTree::Rebuild(CBookmark& root) {
    // This deletes the old rows, so row pointers taken before are dead. The walk below overwrites
    // treeItem in the folders it reaches.
    clear();
    auto* top = new QTreeWidgetItem(this, QStringList(QString::fromStdString(root.Name())));
    top->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&root)));
    top->setIcon(0, CBookmarkIcons::Get(this, CBookmarkIcons::Home));
    root.treeItem = reinterpret_cast<uintptr_t>(top);
    AddRows(top, root);
    top->setExpanded(true);
    // The root becomes current whatever was selected before; a caller that wants another folder
    // has to call SelectFolder() afterwards.
    setCurrentItem(top);
}

// Recurses depth first. A row is attached to its parent row on construction, so siblings keep the
// order of Folders().
void CBookmarkTree::AddRows(QTreeWidgetItem* row, CBookmark& folder) {
    for (CBookmark* sub : folder.Folders()) {
        auto* child = new QTreeWidgetItem(row, QStringList(FolderText(*sub)));
        child->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(sub)));
        child->setIcon(0, CBookmarkIcons::Get(this, CBookmarkIcons::Folder));
        sub->treeItem = reinterpret_cast<uintptr_t>(child);
        AddRows(child, *sub);
    }
}

QString CBookmarkTree::FolderText(const CBookmark& folder) {
    // A folder whose name is blank still gets a row, or its whole subtree could not be
    // reached.
    if (folder.Name().empty())
        return tr("(no name)");
    return QString::fromStdString(folder.Name());
}

QTreeWidgetItem* CBookmarkTree::RowOf(const CBookmark* folder) const {
    return folder ? reinterpret_cast<QTreeWidgetItem*>(folder->treeItem) : nullptr;
}

CBookmark* CBookmarkTree::FolderOf(const QTreeWidgetItem* row) {
    return row ? reinterpret_cast<CBookmark*>(row->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

CBookmark* CBookmarkTree::SelectedFolder() const {
    return FolderOf(currentItem());
}

void CBookmarkTree::SelectFolder(const CBookmark* folder) {
    // A folder without a row, or null, leaves the selection unchanged.
    if (QTreeWidgetItem* row = RowOf(folder)) {
        setCurrentItem(row);
        scrollToItem(row);
    }
}
