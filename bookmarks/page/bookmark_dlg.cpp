#include "bookmarks/page/bookmark_dlg.h"

#include "pagekit/drop_target.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <ctime>

// A time of zero or less, or one localtime_r cannot convert, gives an empty text, so a bookmark
// whose `visited` is 0 shows a blank date.
QString BookmarkDateText(std::time_t time) {
    std::tm local{};
    char text[128] = "";
    if (time > 0 && localtime_r(&time, &local) != nullptr)
        std::strftime(text, sizeof text, "%c", &local);
    return QString::fromLocal8Bit(text);
}

CBookmarkDlg::CBookmarkDlg(const CBookmark& node, QWidget* parent)
    : QDialog(parent), scratch(node.CopyNode()) {
    setWindowTitle(tr("Bookmark Properties"));
    auto* form = new QFormLayout;
    name = new QLineEdit(QString::fromStdString(node.Name()), this);
    url = new QLineEdit(QString::fromStdString(node.Url()), this);
    note = new QPlainTextEdit(QString::fromStdString(node.Note()).replace("\r\n", "\n"), this);
    note->setTabChangesFocus(true);
    url->setEnabled(!node.IsFolder());
    form->addRow(tr("&Name:"), name);
    form->addRow(tr("&URL:"), url);
    form->addRow(tr("N&otes:"), note);
    const bool item = !node.IsFolder();
    form->addRow(tr("Created:"),
                 new QLabel(item ? BookmarkDateText(node.created) : QString(), this));
    form->addRow(tr("Last visited:"),
                 new QLabel(item ? BookmarkDateText(node.visited) : QString(), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual, so this reaches the override below and the fields are copied before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addWidget(buttons);
    for (QWidget* edit : {static_cast<QWidget*>(name), static_cast<QWidget*>(url)}) {
        // Kept in a member because a target local to the loop would end with it. Members are
        // destroyed before child widgets, so the targets go while the edits still exist.
        auto target = std::make_unique<CDropTargetEx>();
        target->Register(edit, kDropText);
        targets.push_back(std::move(target));
    }
    resize(440, 300);
    name->setFocus();
    name->selectAll();
}

CBookmarkDlg::~CBookmarkDlg() = default;

void CBookmarkDlg::accept() {
    scratch->SetName(name->text().toStdString());
    if (!scratch->IsFolder())
        scratch->SetUrl(url->text().toStdString());
    QString text = note->toPlainText();
    // Reverses the constructor's replacement: the edit holds "a\nb", the node gets "a\r\nb".
    scratch->SetNote(text.replace("\n", "\r\n").toStdString());
    QDialog::accept();
}
