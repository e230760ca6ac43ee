/*
 * Lists an archive's members in a tree and turns the selected rows into Chosen flags on the
 * dialog's own copy of the array. The constructor builds the widgets and fills the list; OK copies
 * the selection back, and both ways of ending meet in Finish(). There a modal run simply closes,
 * while a run begun by ShowModeless() also posts the dialog's address to the waiting window, which
 * then owns the object. Row i stands for member i throughout, so the list must keep the order of
 * the array.
 */
#include "download/page/zip/select_zip_dlg.h"

#include "platform/window/window.h"
#include "pagekit/messages.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>

namespace {

enum Column { kName, kSize, kCompressed, kDate };

/// The member's DOS date in the locale's short date format.
QString DateText(uint32_t dateTime) {
    // The upper 16 bits are the date: seven bits of years since 1980, four of month, five of day.
    // 0x5A21 gives 45, 1 and 1; tm counts years from 1900 and months from 0, so it becomes 125, 0
    // and 1, which is 1 January 2025.
    const unsigned date = dateTime >> 16;
    std::tm when{};
    when.tm_year = static_cast<int>((date >> 9) + 80);
    when.tm_mon = static_cast<int>(((date >> 5) & 15) - 1);
    when.tm_mday = static_cast<int>(date & 31);
    // A zero date field yields month -1 and day 0, and four bits can hold months up to 15; such a
    // member gets an empty date cell.
    if (when.tm_mon < 0 || when.tm_mon > 11 || when.tm_mday == 0)
        return {};
    char text[64];
    if (std::strftime(text, sizeof text, "%x", &when) == 0)
        return {};
    return QString::fromLocal8Bit(text);
}

} // namespace

CSelectZipDlg::CSelectZipDlg(const std::string& url, const CZipFileInfoArray& members,
                             bool allowChoose, int32_t taskId, QWidget* parent)
    : QDialog(parent), members_(members), taskId_(taskId), allowChoose_(allowChoose) {
    setWindowTitle(tr("Tarnwick - View ZIP"));
    auto* layout = new QVBoxLayout(this);
    url_ = new QLineEdit(QString::fromStdString(url), this);
    url_->setReadOnly(true);
    layout->addWidget(url_);
    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->setStyleSheet("color: #a00000");
    problem_->hide();
    layout->addWidget(problem_);
    layout->addWidget(new QLabel(tr("Select files to download:"), this));
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels({tr("File name"), tr("Size"), tr("Compressed"), tr("Date")});
    list_->setColumnWidth(kName, 180);
    list_->setColumnWidth(kSize, 60);
    list_->setColumnWidth(kCompressed, 60);
    list_->setColumnWidth(kDate, 60);
    list_->headerItem()->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    list_->headerItem()->setTextAlignment(kCompressed, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(list_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setEnabled(allowChoose_);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectZipDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelectZipDlg::reject);
    layout->addWidget(buttons);
    resize(460, 360);
    // Runs last because it uses list_, the column widths set above and problem_.
    Fill();
}

void CSelectZipDlg::Fill() {
    list_->clear();
    const QLocale locale;
    for (const CZipFileInfo& member : members_) {
        auto* row = new QTreeWidgetItem(list_);
        row->setText(kName, QString::fromStdString(member.name));
        row->setText(kSize, locale.toString(member.uncompressedSize));
        row->setText(kCompressed, locale.toString(member.compressedSize));
        row->setText(kDate, DateText(member.dateTime));
        row->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(kCompressed, Qt::AlignRight | Qt::AlignVCenter);
        // The row already belongs to list_ here, which selecting needs: an item outside a tree has
        // no selection to join.
        row->setSelected(member.Chosen);
    }
    // The numbers and the header texts are shown whole; the name column takes the rest.
    for (int column : {kSize, kCompressed, kDate}) {
        // The width set in the constructor is the lower bound: contents needing 45 pixels leave
        // the column at 60, contents needing 85 widen it to 85.
        const int least = list_->columnWidth(column);
        list_->resizeColumnToContents(column);
        list_->setColumnWidth(column, std::max(least, list_->columnWidth(column)));
    }
    // isHidden() tells whether the label itself was hidden; isVisible() would be false for any
    // label here, as the dialog is not on screen yet.
    if (members_.empty() && problem_->isHidden())
        SetProblem(tr("The archive lists no members.").toStdString());
}

void CSelectZipDlg::SetProblem(const std::string& text) {
    problem_->setText(QString::fromStdString(text));
    problem_->setVisible(!text.empty());
}

void CSelectZipDlg::ShowModeless(platform::HWND notifyWindow) {
    // The dialog travels as lParam: the message must never be taken from another process.
    platform::RegisterPointerMessage(WM_TW_ZIP_MEMBERS);
    // A nonzero window is what makes Finish() post, so it is stored before the user can press
    // anything.
    notifyWindow_ = notifyWindow;
    setModal(false);
    show();
    raise();
    activateWindow();
}

void CSelectZipDlg::accept() {
    // The disabled button stops clicks only; this check also covers other calls of accept(), so
    // Chosen keeps the caller's values.
    if (!allowChoose_)
        return;
    for (int i = 0; i < list_->topLevelItemCount() && i < static_cast<int>(members_.size()); ++i)
        members_[static_cast<size_t>(i)].Chosen = list_->topLevelItem(i)->isSelected();
    Finish(true);
}

void CSelectZipDlg::reject() {
    Finish(false);
}

void CSelectZipDlg::Finish(bool ok) {
    // Set before QDialog::accept() or reject(), whose signals may lead a listener to ask
    // Confirmed().
    confirmed_ = ok;
    if (ok)
        QDialog::accept();
    else
        QDialog::reject();
    if (notifyWindow_ == 0)
        return;
    const platform::HWND target = notifyWindow_;
    notifyWindow_ = 0; // one message per dialog: the receiver deletes it
    // Once the message is posted the receiver may delete the dialog, so no member is touched after
    // success. On failure deletion waits for the event loop, because a button's signal may still
    // be running in this object.
    if (!platform::PostMessage(target, WM_TW_ZIP_MEMBERS, ok ? 1 : 0,
                               reinterpret_cast<platform::LPARAM>(this)))
        deleteLater(); // nobody is left to take the dialog

}
