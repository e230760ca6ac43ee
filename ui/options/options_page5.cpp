#include "ui/options/options_page5.h"

#include "app/options.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

COptionsPage5::COptionsPage5(QWidget* parent) : CBaseOptionsPage(tr("Browsers"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Chromium and Firefox take part in prefetching through the "
                                "Tarnwick extension, which talks to the program through a "
                                "small bridge program that the browser starts."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // The browser must be set before BuildRow runs, which uses it for the user's step and the
    // state. The field has no default value.
    rows_[0].browser = CBridgeInstall::Browser::Chromium;
    rows_[1].browser = CBridgeInstall::Browser::Firefox;
    layout->addWidget(BuildRow(rows_[0], tr("Chromium")));
    layout->addWidget(BuildRow(rows_[1], tr("Firefox")));
    // The folder is looked up once, while the page is built; an empty result is shown as a message
    // instead of a path.
    const QString folder = QString::fromStdString(CBridgeInstall::FindExtension());
    auto* where = new QLabel(folder.isEmpty() ? tr("The extension folder was not found.")
                                              : tr("Extension folder: %1").arg(folder),
                             this);
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);
    layout->addWidget(AddCheck(tr("Prefetch other sites in background tabs"),
                               &COptions::prefetchInBackgroundTabs));
    auto* cost = new QLabel(tr("Links to other sites can only be prefetched in a tab of their "
                               "own: each such load opens a tab behind the current one, adds a "
                               "history entry and runs that page's scripts."),
                            this);
    cost->setWordWrap(true);
    layout->addWidget(cost);
    layout->addStretch(1);
}

QWidget* COptionsPage5::BuildRow(Row& row, const QString& name) {
    auto* group = new QGroupBox(name, this);
    row.state = new QLabel(group);
    row.state->setWordWrap(true);
    row.install = new QPushButton(tr("Install bridge"), group);
    row.remove = new QPushButton(tr("Remove bridge"), group);
    const bool forAll =
        CBridgeInstall::IsInstalled(CBridgeInstall::SystemManifestDir(row.browser));
    auto* step = new QLabel(QString::fromStdString(CBridgeInstall::UserStep(row.browser, forAll)),
                            group);
    step->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(row.install);
    buttons->addWidget(row.remove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(row.state);
    layout->addLayout(buttons);
    layout->addWidget(step);
    connect(row.install, &QPushButton::clicked, this, [this, &row] { Install(row); });
    connect(row.remove, &QPushButton::clicked, this, [this, &row] { Remove(row); });
    ShowState(row);
    return group;
}

void COptionsPage5::ShowState(Row& row) {
    const bool browser = CBridgeInstall::IsBrowserInstalled(row.browser);
    const bool bridge = CBridgeInstall::IsInstalled(CBridgeInstall::UserManifestDir(row.browser));
    const bool forAll =
        CBridgeInstall::IsInstalled(CBridgeInstall::SystemManifestDir(row.browser));
    // A bridge of this user's own comes first; the one for all users is the package's.
    QString text = bridge   ? tr("The bridge is installed for you.")
                   : forAll ? tr("The bridge and the extension are installed for all users.")
                            : tr("The bridge is not installed.");
    if (!browser)
        text += QLatin1Char(' ') + tr("The browser is not installed on this computer.");
    row.state->setText(text);
    row.install->setEnabled(!bridge);
    row.remove->setEnabled(bridge);
}

void COptionsPage5::Install(Row& row) {
    std::string error;
    if (!CBridgeInstall::Install(row.browser, CBridgeInstall::UserManifestDir(row.browser),
                                 CBridgeInstall::FindBridge(), error))
        QMessageBox::critical(this, tr("Browsers"), QString::fromStdString(error));
    // Runs after a failure too, so the label and buttons follow what is found on the computer and
    // not the outcome of the call.
    ShowState(row);
}

void COptionsPage5::Remove(Row& row) {
    std::string error;
    // Uses the same manifest directory as Install and ShowState; if they differed, the state shown
    // would not be that of the bridge removed.
    if (!CBridgeInstall::Remove(CBridgeInstall::UserManifestDir(row.browser), error))
        QMessageBox::critical(this, tr("Browsers"), QString::fromStdString(error));
    ShowState(row);
}
