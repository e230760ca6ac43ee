#pragma once

#include "bookmarks/page/drop_hooks.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTreeWidget>

#include <vector>

class CBookmark;

/// The contents of the current folder: its sub-folders, then its items, one column of names
/// without header.
class CBookmarkList : public CDropView<CBookmarkList, QTreeWidget> {
    Q_OBJECT

  public:
    explicit CBookmarkList(QWidget* parent = nullptr);

    void Fill(const CBookmark* folder);
    static CBookmark* NodeOf(const QTreeWidgetItem* row);
    CBookmark* FocusedNode() const;
    std::vector<CBookmark*> SelectedNodes() const;
    QTreeWidgetItem* RowOfNode(const CBookmark* node) const;
    /// The row's text and icon from its node again.
    void UpdateRow(QTreeWidgetItem* row);
};
