/*
 * Edits the dialog's own copy of a task's mirror list and shows it as rows. Adding, deleting and
 * clearing change urls_ first and then call Fill, which rebuilds the widget from it, so urls_ and
 * not the widget is what the caller reads back. Row i must stay entry i of urls_, because deletion
 * turns selected rows into list positions. The default URL is kept apart from the list and is
 * reported only after "Set default" was used.
 */
#include "download/page/dialogs/dm_alter_url_dlg.h"

#include "app/errors/error_reporting.h"
#include "pagekit/drop_target.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

CDmAlterUrlDlg::CDmAlterUrlDlg(const CDmTaskUrlArray& urls, const std::string& defaultUrl,
                               QWidget* parent)
    : QDialog(parent), default_(defaultUrl) {
    urls_.CopyFrom(urls);
    setWindowTitle(tr("Alternative URLs"));
    auto* grid = new QGridLayout(this);
    auto* prompt = new QLabel(tr("&URL"), this);
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(tr("Type or drop a mirror's URL, then Add to list"));
    prompt->setBuddy(edit_);
    auto* drop = new CDropTargetEx(this);
    drop->Register(edit_, kDropText);
    auto* add = new QPushButton(tr("&Add to list"), this);
    grid->addWidget(prompt, 0, 0);
    grid->addWidget(edit_, 0, 1);
    grid->addWidget(add, 0, 2);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels({tr("URL")});
    list_->setColumnWidth(0, 404);
    // The list covers rows 1 to 4 while the three buttons take rows 1 to 3. Row 4 gets the
    // stretch, so extra height goes below the buttons instead of spreading them apart.
    grid->addWidget(list_, 1, 0, 4, 2);
    auto* remove = new QPushButton(tr("&Delete"), this);
    auto* clear = new QPushButton(tr("&Clear all"), this);
    auto* setDefault = new QPushButton(tr("&Set default"), this);
    grid->addWidget(remove, 1, 2);
    grid->addWidget(clear, 2, 2);
    grid->addWidget(setDefault, 3, 2);
    grid->setRowStretch(4, 1);
    grid->addWidget(new QLabel(tr("Default URL:"), this), 5, 0);
    defaultEdit_ = new QLineEdit(QString::fromStdString(default_), this);
    defaultEdit_->setReadOnly(true);
    grid->addWidget(defaultEdit_, 5, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 6, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    connect(add, &QPushButton::clicked, this, &CDmAlterUrlDlg::OnAdd);
    connect(edit_, &QLineEdit::returnPressed, this, &CDmAlterUrlDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CDmAlterUrlDlg::OnDelete);
    connect(clear, &QPushButton::clicked, this, &CDmAlterUrlDlg::OnClear);
    connect(setDefault, &QPushButton::clicked, this, &CDmAlterUrlDlg::OnSetDefault);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDmAlterUrlDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDmAlterUrlDlg::reject);
    // Enter in the URL field already reaches OnAdd through returnPressed, so this button must not
    // answer the same key as the dialog's default.
    add->setAutoDefault(false);
    resize(560, 320);
    Fill();
}

void CDmAlterUrlDlg::Fill() {
    list_->clear();
    // The item adds itself to the list it is given, and the list owns it from then on; clear()
    // above deletes the old ones.
    for (const CDmTaskUrl& entry : urls_)
        new QTreeWidgetItem(list_, {QString::fromStdString(entry.URL)});
    if (!urls_.empty())
        list_->resizeColumnToContents(0);
}

bool CDmAlterUrlDlg::AddUrl(const std::string& text) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    std::string why;
    if (!IsAcceptableMirrorUrl(trimmed.toStdString(), &why)) {
        ShowMessage(why, platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    urls_.Add(trimmed.toStdString()); // a listed URL is ignored
    Fill();
    return true;
}

void CDmAlterUrlDlg::OnAdd() {
    // A refused URL stays in the field so that the user can correct it.
    if (AddUrl(edit_->text().toStdString()))
        edit_->clear();
}

void CDmAlterUrlDlg::OnDelete() {
    // Goes from the last row to the first so that a removal does not shift rows still to be
    // visited. With rows 1 and 3 selected, 3 goes first and 1 is still right; the other way round,
    // old row 3 would have become 2. The widget keeps its rows and selection until Fill.
    for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
        if (list_->topLevelItem(i)->isSelected())
            urls_.Remove(static_cast<size_t>(i));
    }
    Fill();
}

void CDmAlterUrlDlg::OnClear() {
    urls_.Clear();
    Fill();
}

void CDmAlterUrlDlg::OnSetDefault() {
    QTreeWidgetItem* row = list_->currentItem();
    if (row == nullptr)
        return;
    default_ = row->text(0).toStdString();
    // Until this is set, default_ is just the URL the dialog was opened with, and DefaultUrl()
    // returns an empty string.
    defaultSet_ = true;
    defaultEdit_->setText(row->text(0));
}
