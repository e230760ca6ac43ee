/*
 * Shows history entries as rows and maps in both directions: a hash map leads from an entry's
 * address to its row, and a number stored in the row leads back to the entry. The entries belong
 * to someone else and are not copied, so each must stay at its address until its row is removed.
 * Sorting happens only on a header click; rows added later go to the end, whatever the order
 * shown.
 */
#include "bookmarks/page/bookmark_history.h"

#include "bookmarks/navigated_history.h"
#include "resources/string_table.h"

#include <QHeaderView>

#include <algorithm>

namespace {

constexpr int kEntryRole = Qt::UserRole + 1;

QString Text(unsigned id) {
    return QString::fromStdString(resources::LoadString(id));
}

} // namespace

CBookmarkHistory::CBookmarkHistory(QWidget* parent) : CDropView(parent) {
    setColumnCount(4);
    setHeaderLabels(
        {Text(369).isEmpty() ? QStringLiteral("#") : Text(369), Text(305), Text(308), Text(307)});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setUniformRowHeights(true);
    // Without this the header sends no sectionClicked, and SortBy() would not run.
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    connect(header(), &QHeaderView::sectionClicked, this, &CBookmarkHistory::SortBy);
    SetDefaultWidths();
}

void CBookmarkHistory::SetDefaultWidths() {
    // The two number columns take 40 each and 4 is kept spare. A viewport of 484 leaves 400, split
    // into 266 for the URL and 133 for the title; a very narrow one still gets 40 and 20.
    const int rest = std::max(60, viewport()->width() - 40 - 40 - 4);
    setColumnWidth(0, 40);
    setColumnWidth(1, 40);
    setColumnWidth(2, rest * 2 / 3);
    setColumnWidth(3, rest / 3);
}

void CBookmarkHistory::ShowEntry(const CTwNavigated& entry) {
    // operator[] adds a null slot for an unknown entry, and the reference lets the new row be
    // stored straight into it. A known entry keeps its row and position.
    QTreeWidgetItem*& row = rows[&entry];
    if (row == nullptr) {
        row = new QTreeWidgetItem(this);
        row->setData(
            0, kEntryRole,
            QVariant::fromValue(reinterpret_cast<quintptr>(const_cast<CTwNavigated*>(&entry))));
        row->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    row->setText(0, QString::number(entry.number));
    row->setText(1, QString::number(entry.hits));
    row->setText(2, QString::fromStdString(entry.url));
    row->setText(3, QString::fromStdString(entry.title));
}

void CBookmarkHistory::RemoveEntry(const CTwNavigated& entry) {
    auto it = rows.find(&entry);
    if (it == rows.end())
        return;
    // Deleting an item also takes it out of the tree; the map slot must go too, or the next
    // ShowEntry() for that address would write to a deleted row.
    delete it->second;
    rows.erase(it);
}

void CBookmarkHistory::ClearEntries() {
    rows.clear();
    clear();
}

CTwNavigated* CBookmarkHistory::EntryOf(const QTreeWidgetItem* row) const {
    return row ? reinterpret_cast<CTwNavigated*>(row->data(0, kEntryRole).value<quintptr>())
               : nullptr;
}

CTwNavigated* CBookmarkHistory::FocusedEntry() const {
    return EntryOf(currentItem());
}

std::vector<CTwNavigated*> CBookmarkHistory::SelectedEntries() const {
    std::vector<CTwNavigated*> out;
    for (QTreeWidgetItem* row : selectedItems())
        out.push_back(EntryOf(row));
    return out;
}

void CBookmarkHistory::SortBy(int column) {
    // Sorting starts as column 0 ascending, so a first click on "#" already turns it to
    // descending, while a first click on "URL" sorts ascending.
    ascending = column != sortColumn ? true : !ascending;
    sortColumn = column;
    // The items are taken out, not deleted, so the pointers in `rows` stay valid through the sort.
    const QList<QTreeWidgetItem*> children = invisibleRootItem()->takeChildren();
    std::vector<QTreeWidgetItem*> taken(children.begin(), children.end());
    std::stable_sort(taken.begin(), taken.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int order = CNavigatedHistory::Compare(*EntryOf(a), *EntryOf(b), sortColumn);
        // Descending order tests for greater instead of reversing the result, so equal entries
        // keep their earlier order both ways.
        return ascending ? order < 0 : order > 0;
    });
    addTopLevelItems(QList<QTreeWidgetItem*>(taken.begin(), taken.end()));
}
