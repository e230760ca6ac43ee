#pragma once

#include "bookmarks/page/drop_hooks.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTreeWidget>

#include <unordered_map>
#include <vector>

struct CTwNavigated;

/// The navigated history as the "Favorites" list: "#", "Hits", "URL", "Name".
class CBookmarkHistory : public CDropView<CBookmarkHistory, QTreeWidget> {
    Q_OBJECT

  public:
    explicit CBookmarkHistory(QWidget* parent = nullptr);

    /// The entry's row, appended when it has none; its cells written again.
    void ShowEntry(const CTwNavigated& entry);
    void RemoveEntry(const CTwNavigated& entry);
    void ClearEntries();
    CTwNavigated* EntryOf(const QTreeWidgetItem* row) const;
    CTwNavigated* FocusedEntry() const;
    std::vector<CTwNavigated*> SelectedEntries() const;
    /// A click on a column header: ascending for a new column, else the other direction.
    void SortBy(int column);
    int SortColumn() const { return sortColumn; }
    bool SortAscending() const { return ascending; }
    /// The default widths, from the client width.
    void SetDefaultWidths();

  private:
    std::unordered_map<const CTwNavigated*, QTreeWidgetItem*> rows;
    int sortColumn = 0;
    bool ascending = true;
};
