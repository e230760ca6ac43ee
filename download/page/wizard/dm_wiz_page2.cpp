/*
 * Lets the user tick which collected links to download, singly, by selection, by extension or all
 * at once. initializePage() builds both lists from the sheet's items with everything ticked, and
 * validatePage() writes the ticks back to each item's Selected flag. In between, checked_ is a
 * running count that decides whether Next is enabled. Changing a tick in code emits itemChanged
 * just as a click does, so the bulk operations set updating_ to keep the handlers from reacting to
 * their own changes.
 */
#include "download/page/wizard/dm_wiz_page2.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace {

// Data kept on column 0 of a file row: its index in the sheet's item list, and its extension for
// matching against the extension list.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kExtensionRole = Qt::UserRole + 1;

bool IsChecked(const QTreeWidgetItem* row) {
    return row->checkState(0) == Qt::Checked;
}

} // namespace

CDmWizPage2::CDmWizPage2(CDmWizSheet& sheet) : CDmWizPage(sheet) {
    setTitle(tr("STEP 2. Select files to download"));
    files_ = new QTreeWidget;
    files_->setRootIsDecorated(false);
    files_->setUniformRowHeights(true);
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files_->setHeaderLabels({tr("URL"), tr("Title")});
    files_->setColumnWidth(0, 260);
    extensions_ = new QTreeWidget;
    extensions_->setRootIsDecorated(false);
    extensions_->setHeaderLabels({tr("Extensions")});
    extensions_->setMaximumWidth(130);
    auto* filesLabel = new QLabel(tr("Files"));
    filesLabel->setBuddy(files_);
    auto* checkAll = new QPushButton(tr("&Check all"));
    auto* uncheckAll = new QPushButton(tr("&Uncheck all"));
    total_ = new QLabel;
    connect(checkAll, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(uncheckAll, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    connect(files_, &QTreeWidget::itemChanged, this, &CDmWizPage2::OnFileChanged);
    connect(extensions_, &QTreeWidget::itemChanged, this, &CDmWizPage2::OnExtensionChanged);

    auto* lists = new QHBoxLayout;
    lists->addWidget(files_, 1);
    lists->addWidget(extensions_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(total_, 1);
    buttons->addWidget(checkAll);
    buttons->addWidget(uncheckAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filesLabel);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
}

void CDmWizPage2::initializePage() {
    // The extension rows below are created inside their tree, so setting their check state emits
    // itemChanged; the flag must be up before that.
    updating_ = true;
    files_->clear();
    extensions_->clear();
    // The set gives one row per distinct extension, in sorted order.
    std::set<std::string> extensions;
    const CDmWizItems& items = Sheet().Items();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string extension = WizExtensionOfUrl(items[i].URL);
        extensions.insert(extension);
        auto* row = new QTreeWidgetItem(
            {QString::fromStdString(items[i].URL), QString::fromStdString(items[i].Title)});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Checked);
        row->setData(0, kIndexRole, static_cast<qulonglong>(i));
        row->setData(0, kExtensionRole, QString::fromStdString(extension));
        rows.append(row);
    }
    files_->addTopLevelItems(rows);
    for (const std::string& extension : extensions) {
        auto* row = new QTreeWidgetItem(extensions_, {QString::fromStdString(extension)});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Checked);
    }
    // Every row starts ticked, so the count is simply the number of items.
    checked_ = static_cast<int>(items.size());
    updating_ = false;
    ShowTotal();
}

// The one place where code changes a file's tick, keeping checked_ in step. A row already in the
// wanted state is skipped, so it is not counted twice. Call it with updating_ set, or
// OnFileChanged() would count the same change again.
void CDmWizPage2::SetFileChecked(QTreeWidgetItem* row, bool checked) {
    if (IsChecked(row) == checked)
        return;
    row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    checked_ += checked ? 1 : -1;
}

void CDmWizPage2::OnFileChanged(QTreeWidgetItem* row) {
    if (updating_)
        return;
    const bool checked = IsChecked(row);
    // The clicked row has already changed when the signal arrives, so only the count is adjusted
    // for it. With 10 ticked, unticking one of three selected ticked rows gives 9 here; the loop
    // then skips that row and unticks the other two, giving 7.
    checked_ += checked ? 1 : -1;
    // A click on one of several selected rows sets them all.
    if (row->isSelected()) {
        updating_ = true;
        for (QTreeWidgetItem* selected : files_->selectedItems())
            SetFileChecked(selected, checked);
        updating_ = false;
    }
    ShowTotal();
}

void CDmWizPage2::OnExtensionChanged(QTreeWidgetItem* row) {
    if (!updating_)
        SetExtensionChecked(row->text(0).toStdString(), IsChecked(row));
}

// Sets the extension's own row as well as its files, so a call from code leaves both lists
// agreeing. The link is one way: ticking single files does not change the extension row.
void CDmWizPage2::SetExtensionChecked(const std::string& extension, bool checked) {
    updating_ = true;
    const QString key = QString::fromStdString(extension);
    for (int i = 0; i < extensions_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = extensions_->topLevelItem(i);
        if (row->text(0) == key)
            row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    for (int i = 0; i < files_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = files_->topLevelItem(i);
        // Compares with the extension stored when the row was built, so the URL is not parsed
        // again.
        if (row->data(0, kExtensionRole).toString() == key)
            SetFileChecked(row, checked);
    }
    updating_ = false;
    ShowTotal();
}

void CDmWizPage2::SetAllChecked(bool checked) {
    updating_ = true;
    for (int i = 0; i < extensions_->topLevelItemCount(); ++i)
        extensions_->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < files_->topLevelItemCount(); ++i)
        SetFileChecked(files_->topLevelItem(i), checked);
    updating_ = false;
    ShowTotal();
}

void CDmWizPage2::ShowTotal() {
    total_->setText(tr("Total Selected: %1").arg(checked_));
    if (Sheet().Items().empty())
        total_->setText(tr("No links were found. Go back and try another address."));
    // QWizard asks isComplete() again only on this signal; without it Next would keep its old
    // state after a change of ticks.
    emit completeChanged();
}

bool CDmWizPage2::isComplete() const {
    return checked_ > 0;
}

bool CDmWizPage2::validatePage() {
    CDmWizItems& items = Sheet().Items();
    for (int i = 0; i < files_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = files_->topLevelItem(i);
        // The stored index, not the row number, ties a row to its item.
        const size_t index = row->data(0, kIndexRole).toULongLong();
        if (index < items.size())
            items[index].Selected = IsChecked(row);
    }
    return true;
}
