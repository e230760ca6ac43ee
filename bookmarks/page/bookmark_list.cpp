/*
 * Shows the children of one folder as flat rows. Fill() makes the rows, each carrying the address
 * of its bookmark as a number in a data role, and NodeOf() turns that number back into a pointer
 * for the other lookups. The rows don't own the bookmarks, so the list has to be filled again
 * before a row of a deleted bookmark is used.
 */
#include "bookmarks/page/bookmark_list.h"

#include "bookmarks/bookmark.h"
#include "bookmarks/page/bookmark_icons.h"
#include "bookmarks/page/bookmark_tree.h"

#include <QHeaderView>

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

} // namespace

CBookmarkList::CBookmarkList(QWidget* parent) : CDropView(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setAutoScrollMargin(8);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setUniformRowHeights(true);
    // One column as wide as the list: long names are shortened, never scrolled sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(true);
}

void CBookmarkList::Fill(const CBookmark* folder) {
    // Cleared before the folder is tested, so null or a plain link leaves an empty list instead of
    // the previous folder's rows.
    clear();
    if (folder == nullptr || !folder->IsFolder())
        return;
    for (CBookmark* node : folder->Children()) {
        auto* row = new QTreeWidgetItem(this);
        row->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
        UpdateRow(row);
    }
}

void CBookmarkList::UpdateRow(QTreeWidgetItem* row) {
    const CBookmark* node = NodeOf(row);
    if (node == nullptr)
        return;
    if (node->IsSeparator()) {
        row->setText(0, QStringLiteral("────────────"));
        row->setIcon(0, QIcon());
        return;
    }
    // A link without a name shows its URL, and a folder without one shows the placeholder from
    // FolderText(), so no row is blank for want of a name.
    row->setText(0, node->IsFolder()        ? CBookmarkTree::FolderText(*node)
                    : node->Name().empty() ? QString::fromStdString(node->Url())
                                           : QString::fromStdString(node->Name()));
    row->setIcon(0, CBookmarkIcons::Get(this, node->IsFolder() ? CBookmarkIcons::Folder
                                                               : CBookmarkIcons::Link));
    row->setToolTip(0, QString::fromStdString(node->Url()));
}

CBookmark* CBookmarkList::NodeOf(const QTreeWidgetItem* row) {
    return row ? reinterpret_cast<CBookmark*>(row->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

CBookmark* CBookmarkList::FocusedNode() const {
    return NodeOf(currentItem());
}

// Walking the rows from top to bottom gives the nodes in display order, whatever order they were
// selected in.
std::vector<CBookmark*> CBookmarkList::SelectedNodes() const {
    std::vector<CBookmark*> out;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected())
            out.push_back(NodeOf(topLevelItem(i)));
    }
    return out;
}

// A linear search over the rows; null when the node is not in the folder shown.
QTreeWidgetItem* CBookmarkList::RowOfNode(const CBookmark* node) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (NodeOf(topLevelItem(i)) == node)
            return topLevelItem(i);
    }
    return nullptr;
}
