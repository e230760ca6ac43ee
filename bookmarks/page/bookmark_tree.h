#pragma once

#include "bookmarks/page/drop_hooks.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTreeWidget>

class CBookmark;

/// The folder tree of the tab: one row per folder under the root's row.
class CBookmarkTree : public CDropView<CBookmarkTree, QTreeWidget> {
    Q_OBJECT

  public:
    explicit CBookmarkTree(QWidget* parent = nullptr);

    /// All rows again from the root down; the root's row expanded and selected.
    void Rebuild(CBookmark& root);
    /// The text of a folder's row.
    static QString FolderText(const CBookmark& folder);
    /// The row of a folder (null when it has none).
    QTreeWidgetItem* RowOf(const CBookmark* folder) const;
    static CBookmark* FolderOf(const QTreeWidgetItem* row);
    CBookmark* SelectedFolder() const;
    void SelectFolder(const CBookmark* folder);

  private:
    void AddRows(QTreeWidgetItem* row, CBookmark& folder);
};
