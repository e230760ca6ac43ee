/*
 * Shows the download tasks as rows and answers which of them are selected and what can be done
 * with them. SetTask is the one way in: it finds the row through the rows_ map, or makes it, and
 * writes both the visible texts and hidden values under private roles. The progress bar and the
 * start and stop checks read those hidden values, not the texts. The tree owns the rows and rows_
 * just points at them, so both must change together. Column widths are set once from sample texts,
 * and each resize then decides which columns fit.
 */
#include "download/page/dm_task_list.h"

#include "download/page/dm_value_texts.h"
#include "download/task/dm_texts.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// The task number and status are kept on column 0 and the percentage on the percent column;
// readers must ask the same column that SetTask wrote.
constexpr int kIdRole = Qt::UserRole;
constexpr int kPercentRole = Qt::UserRole + 1;
constexpr int kStatusRole = Qt::UserRole + 2;

// A path without a slash is returned whole, and one that ends in a slash gives an empty text.
QString BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

/// Draws the percent column as a progress bar with the number on it.
class CProgressDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // With its text removed, the standard item drawing supplies just the background, selection
        // and focus. Left in, the number would be painted a second time under the bar.
        item.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &item, painter);
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = index.data(kPercentRole).toInt();
        bar.textVisible = false;
        // The selected flag is dropped so that the bar looks the same in a selected row.
        bar.state = (option.state & ~QStyle::State_Selected) | QStyle::State_Horizontal;
        bar.palette = option.palette;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
        // The number is drawn over the bar in the text colour, readable on both parts.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(bar.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

} // namespace

int PercentOf(const DmTaskInfo& info) {
    // Covers an unknown size and keeps the division below from dividing by zero.
    if (info.RemoteSize <= 0)
        return 0;
    // Widened before multiplying, because the product outgrows 32 bits: 51200000 * 100 is
    // 5120000000. Divided by 138000000 that gives 37, rounded down. The clamp holds the result at
    // 100 if more was received than the stated size.
    const int64_t percent = static_cast<int64_t>(info.LocalSize) * 100 / info.RemoteSize;
    return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

QString PercentText(const DmTaskInfo& info) {
    return QString::number(PercentOf(info)) + QLatin1Char('%');
}

int64_t SecondsLeft(const DmTaskInfo& info) {
    // The last test also catches an unknown size of 0 and a finished file, so the result is never
    // negative. SetTask shows a 0 as an empty cell.
    if (info.RunStartTime == 0 || info.AverageSpeed <= 0 || info.RemoteSize <= info.LocalSize)
        return 0;
    return (static_cast<int64_t>(info.RemoteSize) - info.LocalSize) / info.AverageSpeed;
}

CDmTaskList::CDmTaskList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAllColumnsShowFocus(true);
    setHeaderLabels({tr("Status"), tr("File"), tr("Size"), tr("Received"), tr("Percent"),
                     tr("Speed"), tr("Time left")});
    // Must follow the header labels, since it measures them and sets the width of columns they
    // create.
    SizeColumns();
    // The view does not take ownership of a delegate; the parent passed here is what deletes it.
    setItemDelegateForColumn(kPercent, new CProgressDelegate(this));
    setMinimumSize(60, 20);
}

// The samples stand in the order of the Column enum, so a new column needs its own sample at the
// same place. File has an empty one because its width comes from stretching.
void CDmTaskList::SizeColumns() {
    // Texts as long as the columns usually hold; a longer one is elided, and a width the
    // user chose replaces these later.
    const QString samples[kColumns] = {
        QString::fromLatin1(dm::StatusText(dm::kCompleted)), QString(),
        SizeText(99 * 1024 * 1024 + 900 * 1024), SizeText(99 * 1024 * 1024 + 900 * 1024),
        QStringLiteral("100%"), SpeedText(999 * 1024), DurationText(9 * 60 + 59)};
    QHeaderView* columns = header();
    // Otherwise the last column would stretch as well and compete with File for the spare width.
    columns->setStretchLastSection(false);
    columns->setMinimumSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    for (int i = 0; i < kColumns; ++i) {
        const int text = fontMetrics().horizontalAdvance(samples[i]);
        const int label = fontMetrics().horizontalAdvance(headerItem()->text(i));
        // The wider of sample and label wins, so a translated heading longer than its values still
        // fits.
        setColumnWidth(i, std::max(text, label) + padding);
    }
    columns->setSectionResizeMode(kFile, QHeaderView::Stretch);
}

void CDmTaskList::ShowAllColumns() {
    for (int column = 0; column < kColumns; ++column)
        header()->showSection(column);
}

void CDmTaskList::FitColumns() {
    // The File column keeps room for a few characters of the name.
    const int fileMin = fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMM"));
    const int available = viewport()->width();
    // Before the list has been laid out there is no width to fit, and going on would hide all four
    // optional columns.
    if (available <= 0)
        return;
    // Starts from the full set each time, so columns come back when the list grows. It also
    // matters for the sum, as a hidden section reports a size of 0.
    ShowAllColumns();
    int needed = fileMin;
    for (int column = 0; column < kColumns; ++column)
        if (column != kFile)
            needed += header()->sectionSize(column);
    // Stops as soon as the rest fits. With 400 pixels available, 520 needed and 80 each for
    // Received and Size, both go (440, then 360) and Time left and Speed stay. Status, File and
    // Percent are not candidates.
    for (int column : {kReceived, kSize, kTimeLeft, kSpeed}) {
        if (needed <= available)
            break;
        // The size has to be read before hiding, after which it would be 0.
        needed -= header()->sectionSize(column);
        header()->hideSection(column);
    }
}

bool CDmTaskList::viewportEvent(QEvent* event) {
    const bool handled = QTreeWidget::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        FitColumns();
    return handled;
}

QTreeWidgetItem* CDmTaskList::SetTask(const DmTaskInfo& info) {
    QTreeWidgetItem* row = RowOf(info.Id);
    // A new row is appended at the bottom and entered in rows_ at once, so the next update with
    // this number reuses it. Alignment is set just here because it does not change.
    if (row == nullptr) {
        row = new QTreeWidgetItem(this);
        row->setData(0, kIdRole, info.Id);
        rows_.insert(info.Id, row);
        for (int column : {kSize, kReceived, kSpeed, kTimeLeft})
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    row->setText(kStatus, QString::fromLatin1(dm::StatusText(info.Status)));
    // CanRunSelected and CanStopSelected decide by this number, so it has to be written with every
    // status text.
    row->setData(0, kStatusRole, info.Status);
    row->setText(kFile, BaseName(info.LocalFile));
    row->setText(kSize, info.RemoteSize > 0 ? SizeText(info.RemoteSize) : QString());
    row->setText(kReceived, SizeText(info.LocalSize));
    row->setText(kPercent, PercentText(info));
    row->setData(kPercent, kPercentRole, PercentOf(info));
    const bool running = info.Status == dm::kRunning;
    row->setText(kSpeed, running ? SpeedText(info.CurrentSpeed) : QString());
    row->setText(kTimeLeft,
                 running && SecondsLeft(info) > 0 ? DurationText(SecondsLeft(info)) : QString());
    row->setToolTip(kFile, QString::fromStdString(info.URL));
    return row;
}

QTreeWidgetItem* CDmTaskList::RowOf(int32_t id) const {
    return rows_.value(id, nullptr);
}

bool CDmTaskList::RemoveTask(int32_t id) {
    // The row leaves the map before it is deleted, so code reached through the tree's signals
    // cannot find a dying row. Deleting it also takes it out of the tree; an unknown number yields
    // null, and deleting null does nothing.
    QTreeWidgetItem* row = rows_.take(id);
    delete row;
    return row != nullptr;
}

void CDmTaskList::ClearTasks() {
    // Emptied first for the same reason: clear() deletes the rows that the map points to.
    rows_.clear();
    clear();
}

int32_t CDmTaskList::IdOf(const QTreeWidgetItem* row) {
    return row != nullptr ? row->data(0, kIdRole).toInt() : -1;
}

std::vector<int32_t> CDmTaskList::SelectedIds() const {
    std::vector<int32_t> ids;
    // Walks the rows in order, because selectedItems() promises no order.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected())
            ids.push_back(IdOf(topLevelItem(i)));
    }
    return ids;
}

int32_t CDmTaskList::FocusedId() const {
    return IdOf(currentItem());
}

bool CDmTaskList::CanRunSelected() const {
    for (const QTreeWidgetItem* row : selectedItems()) {
        // One suitable row is enough, and an empty selection gives false. A waiting task counts
        // here and in CanStopSelected too, so both commands can be open to it.
        if (row->data(0, kStatusRole).toInt() != dm::kRunning)
            return true;
    }
    return false;
}

bool CDmTaskList::CanStopSelected() const {
    for (const QTreeWidgetItem* row : selectedItems()) {
        const int status = row->data(0, kStatusRole).toInt();
        if (status == dm::kRunning || status == dm::kWaiting)
            return true;
    }
    return false;
}

void CDmTaskList::SelectOnly(QTreeWidgetItem* row) {
    if (row == nullptr)
        return;
    setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToItem(row);
}

void CDmTaskList::keyPressEvent(QKeyEvent* event) {
    // The key is consumed here; the signal leaves it to the listener to open the menu.
    if (event->key() == Qt::Key_Menu) {
        emit ContextMenuKey();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CDmTaskList::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    if (topLevelItemCount() > 0)
        return;
    // The painter must be opened on the viewport, which is the surface a scroll area draws its
    // contents on, not on the list widget itself.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    // At the top: a short list (a small window) still shows the first line.
    painter.drawText(viewport()->rect().adjusted(6, 4, -6, -4),
                     Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap,
                     tr("No downloads yet. Press New... or Wizard, or drop a link on the "
                        "toolbar."));
}
