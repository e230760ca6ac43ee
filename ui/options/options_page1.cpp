#include "ui/options/options_page1.h"

#include "app/options.h"
#include "prefetch/page/spin_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <sys/stat.h>

COptionsPage1::COptionsPage1(QWidget* parent) : CBaseOptionsPage(tr("Application"), parent) {
    auto* startGroup = new QGroupBox(tr("Start and window"), this);
    auto* startLayout = new QVBoxLayout(startGroup);
    startLayout->addWidget(AddCheck(tr("Run on start&up of system"), &COptions::runOnStartup));
    startLayout->addWidget(AddCheck(tr("&Hide on startup"), &COptions::hideOnStartup));
    startLayout->addWidget(AddCheck(tr("&Always on top"), &COptions::alwaysOnTop));
    startLayout->addWidget(AddCheck(tr("&Quit on close"), &COptions::quitOnClose));

    auto* connectionGroup = new QGroupBox(tr("Connection"), this);
    auto* connectionLayout = new QVBoxLayout(connectionGroup);
    connectionLayout->addWidget(
        AddCheck(tr("Check &modem status"), &COptions::modemCheckingEnabled));
    connectionLayout->addWidget(AddCheck(tr("&Optimize load"), &COptions::useLoadOptimizer));
    line_ = new QComboBox(this);
    line_->addItem(tr("Dial-up (PPP) lines"));
    line_->addItem(tr("The default route's interface"));
    // In a narrow dialog the box shortens its text rather than widen the page; the list it
    // opens shows the whole choices.
    line_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    line_->setMinimumContentsLength(16);
    auto* lineLabel = new QLabel(tr("Monitored &connection"), this);
    lineLabel->setBuddy(line_);
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(lineLabel);
    lineRow->addWidget(line_, 1);
    connectionLayout->addLayout(lineRow);
    hostsOptimizer_ = AddCheck(tr("O&ptimize hosts file"), &COptions::useHostsOptimizer);
    connectionLayout->addWidget(hostsOptimizer_);
    hostsFile_ = new QLineEdit(this);
    hostsFileLabel_ = new QLabel(tr("Hosts &file"), this);
    hostsFileLabel_->setBuddy(hostsFile_);
    auto* hostsRow = new QHBoxLayout;
    hostsRow->addSpacing(20);
    hostsRow->addWidget(hostsFileLabel_);
    hostsRow->addWidget(hostsFile_, 1);
    connectionLayout->addLayout(hostsRow);

    stopper_ = AddCheck(tr("Enable &Stopper"), &COptions::disconnectStopperEnabled);
    interval_ = AddSpin(1, 60, &COptions::disconnectStopperInterval, tr("Interval in minutes"));
    intervalLabel_ = new QLabel(tr("&Interval in minutes"), this);
    intervalLabel_->setBuddy(interval_);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addSpacing(20);
    intervalRow->addWidget(intervalLabel_);
    intervalRow->addWidget(interval_);
    intervalRow->addStretch(1);
    connectionLayout->addWidget(stopper_);
    connectionLayout->addLayout(intervalRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(startGroup);
    layout->addWidget(connectionGroup);
    layout->addStretch(1);

    connect(stopper_, &QCheckBox::toggled, this, &COptionsPage1::UpdateStopperControls);
    connect(hostsOptimizer_, &QCheckBox::toggled, this, &COptionsPage1::UpdateStopperControls);
    UpdateStopperControls();
}

void COptionsPage1::ToControls() {
    CBaseOptionsPage::ToControls();
    if (Options() != nullptr) {
        line_->setCurrentIndex(Options()->monitoredConnection == COptions::kMonitorDefaultRoute);
        hostsFile_->setText(QString::fromStdString(Options()->hostsFile));
    }
    UpdateStopperControls();
}

void COptionsPage1::FromControls() {
    CBaseOptionsPage::FromControls();
    if (Options() != nullptr) {
        Options()->monitoredConnection =
            line_->currentIndex() == 1 ? COptions::kMonitorDefaultRoute : COptions::kMonitorPpp;
        Options()->hostsFile = HostsFileText();
    }
}

std::string COptionsPage1::HostsFileText() const {
    return hostsFile_->text().trimmed().toStdString();
}

bool COptionsPage1::Validate() {
    if (!CBaseOptionsPage::Validate())
        return false;
    // The program rewrites this file: it must be a path of its own, and where something
    // exists there, a regular file (never a folder, a device or a link to elsewhere).
    if (!hostsOptimizer_->isChecked())
        return true;
    const std::string path = HostsFileText();
    if (path.empty() || path.front() != '/')
        return Refuse(hostsFile_, tr("The hosts file must be a full path, such as /etc/hosts.")
                                      .toStdString());
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return Refuse(hostsFile_,
                      tr("%1 is not a regular file: choose the hosts file itself.")
                          .arg(QString::fromStdString(path))
                          .toStdString());
    return true;
}

void COptionsPage1::CopyEdited(const COptions& from, COptions& to) const {
    CBaseOptionsPage::CopyEdited(from, to);
    to.monitoredConnection = from.monitoredConnection;
    to.hostsFile = from.hostsFile;
}

void COptionsPage1::UpdateStopperControls() {
    const bool on = stopper_->isChecked();
    interval_->setEnabled(on);
    intervalLabel_->setEnabled(on);
    const bool hosts = hostsOptimizer_->isChecked();
    hostsFile_->setEnabled(hosts);
    hostsFileLabel_->setEnabled(hosts);
}
