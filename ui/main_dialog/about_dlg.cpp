/*
 * Builds the whole box in its constructor: the picture on the left beside three rows of text, with
 * the buttons below both. The registry is asked for a system information program once to decide
 * whether its button is made, and again when that button is clicked. Either launch leaves the box
 * open, and a failed one is reported in a message with the error text that came back.
 */
#include "ui/main_dialog/about_dlg.h"

#include "app/errors/error_reporting.h"
#include "app/lib_registry.h"
#include "platform/desktop/launcher.h"
#include "resources/string_table.h"
#include "ui/startup/icons.h"
#include "ui/version.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr const char* kMsInfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSInfo\\";

QString Text(unsigned id) {
    return QString::fromStdString(resources::LoadString(id));
}

} // namespace

QString CAboutDlg::TitleText() {
    return Text(102) + " (" + kVersionText + ")";
}

// A key that does not open and a value that does not read both give an empty string, which the
// constructor takes as "make no button".
std::string CAboutDlg::SystemInfoProgram() {
    CLibRegistry key;
    std::string path;
    if (!key.OpenRead(platform::HKEY_LOCAL_MACHINE, kMsInfoKey) || !key.ReadText("Path", path))
        return {};
    return path;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About %1").arg(Text(102)));
    auto* layout = new QGridLayout(this);
    // The dialog keeps the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* picture = new QLabel(this);
    picture->setPixmap(ProductIcon().pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);
    layout->addWidget(picture, 0, 0, 3, 1);
    auto* title = new QLabel(TitleText(), this);
    QFont bold = title->font();
    bold.setBold(true);
    // Relative to the label's own font, so a 10 point default gives a 13 point title.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    layout->addWidget(title, 0, 1);
    auto* what = new QLabel(tr("Prefetches the pages you are likely to open next, downloads "
                               "files and keeps your favorites in order."),
                            this);
    what->setWordWrap(true);
    // Wrapped text would otherwise settle for a narrower column, and the fixed size leaves the
    // user no way to widen it.
    what->setMinimumWidth(300);
    layout->addWidget(what, 1, 1);
    auto* legal = new QLabel(tr("Copyright \u00a9 Halvane. All rights reserved.\n"
                                "This program comes with no warranty."),
                             this);
    legal->setWordWrap(true);
    layout->addWidget(legal, 2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // The action role keeps a click from emitting accepted, which would close the box.
    QPushButton* support =
        buttons->addButton(tr("&Online Support..."), QDialogButtonBox::ActionRole);
    connect(support, &QPushButton::clicked, this, &CAboutDlg::OnOnlineSupport);
    if (!SystemInfoProgram().empty()) {
        QPushButton* info = buttons->addButton(tr("&System Info..."), QDialogButtonBox::ActionRole);
        connect(info, &QPushButton::clicked, this, &CAboutDlg::OnSystemInfo);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
}

void CAboutDlg::OnOnlineSupport() {
    std::string error;
    if (!platform::Desktop::Current().Open(kHomePageUrl, error))
        ShowMessage(resources::LoadString(226) + ": " + error, platform::MB_ICONERROR);
}

void CAboutDlg::OnSystemInfo() {
    // The call needs a place for the exit code, but it is not looked at; a false return alone
    // brings up the message.
    int exitCode = 0;
    std::string error;
    if (!platform::RunDetached({SystemInfoProgram()}, platform::ChildWait::Background, exitCode,
                               error))
        ShowMessage(resources::LoadString(226) + ": " + error, platform::MB_ICONERROR);
}
