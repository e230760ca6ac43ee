/*
 * Gives each picked item a local file name and lets the user change it. AssignNames() asks the
 * sheet's namer for the names, writes them into the items and rebuilds the list; it runs on
 * entering from step 2 and whenever the titles box is toggled. An edited name goes straight into
 * the item, from which the sheet later builds the task.
 */
#include "download/page/wizard/dm_wiz_page3.h"

#include "download/page/wizard/dm_wiz_filename_dlg.h"
#include "prefetch/page/run_modal.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

CDmWizPage3::CDmWizPage3(CDmWizSheet& sheet) : CDmWizPage(sheet) {
    setTitle(tr("STEP 3. Set file names"));
    list_ = new QTreeWidget;
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({tr("URL"), tr("Title"), tr("File Name")});
    list_->header()->setSectionResizeMode(QHeaderView::Stretch);
    titles_ = new QCheckBox(tr("Use &Titles for file names"));
    auto* change = new QPushButton(tr("&Change file name"));
    // Toggling renames the whole list, so names typed by hand are replaced too.
    connect(titles_, &QCheckBox::toggled, this, [this] { AssignNames(); });
    connect(change, &QPushButton::clicked, this, &CDmWizPage3::ChangeFileName);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { ChangeFileName(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(titles_, 1);
    bottom->addWidget(change);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);
}

void CDmWizPage3::initializePage() {
    AssignNames();
}

void CDmWizPage3::AssignNames() {
    CDmWizItems& items = Sheet().Items();
    CDmWizNamer& namer = Sheet().Namer();
    // The namer starts afresh, so names given in an earlier pass do not influence this one.
    namer.Reset();
    list_->clear();
    shown_.clear();
    QList<QTreeWidgetItem*> rows;
    for (size_t i = 0; i < items.size(); ++i) {
        CDmWizItem& item = items[i];
        if (!item.Selected)
            continue;
        item.FileName = namer.Assign(item, titles_->isChecked());
        rows.append(new QTreeWidgetItem({QString::fromStdString(item.URL),
                                         QString::fromStdString(item.Title),
                                         QString::fromStdString(item.FileName)}));
        // Unpicked items have no row, so row and item numbers differ: with only items 1 and 3
        // picked, shown_ is {1, 3} and row 1 is item 3.
        shown_.push_back(i);
    }
    list_->addTopLevelItems(rows);
    if (!rows.isEmpty())
        list_->setCurrentItem(rows.front());
}

void CDmWizPage3::ChangeFileName() {
    QTreeWidgetItem* row = list_->currentItem();
    const int index = list_->indexOfTopLevelItem(row);
    // With an empty list there is no current row, and the button does nothing.
    if (row == nullptr || index < 0 || static_cast<size_t>(index) >= shown_.size())
        return;
    CDmWizItem& item = Sheet().Items()[shown_[static_cast<size_t>(index)]];
    CDmWizFilenameDlg dialog(item, this);
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return;
    item.FileName = dialog.FileName();
    row->setText(2, QString::fromStdString(item.FileName));
}
