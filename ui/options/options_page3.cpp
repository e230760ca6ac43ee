#include "ui/options/options_page3.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "app/url_helpers.h"
#include "platform/base/error.h"
#include "platform/desktop/desktop.h"
#include "prefetch/page/spin_edit.h"
#include "resources/string_table.h"
#include "pagekit/drop_target.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Ids of texts in the string table. The two select ids go through AddDirectoryRow to Browse, which
// loads the text when the button is clicked.
constexpr unsigned kErrorCreatingDirectory = 162;
constexpr unsigned kSelectDataDirectory = 179;
constexpr unsigned kSelectDownloadDirectory = 180;
constexpr unsigned kDirectoryDoesntExist = 183;
constexpr unsigned kCreateDirectory = 184;
constexpr unsigned kInvalidValue = 223;

/// A path is far shorter; a longer text is a slip of the clipboard.
constexpr int kMaxPathLength = 4096;

// Strips white space at both ends, so an edit that holds nothing but blanks counts as empty in
// ValidateDirectory.
std::string Trimmed(const QLineEdit& edit) {
    return edit.text().trimmed().toStdString();
}

} // namespace

COptionsPage3::COptionsPage3(QWidget* parent) : CBaseOptionsPage(tr("Download"), parent) {
    auto* directories = new QGroupBox(tr("Directories"), this);
    auto* directoryGrid = new QGridLayout(directories);
    dataDirectory_ = AddDirectoryRow(*directoryGrid, 0, tr("&Data directory"), tr("&Browse"),
                                     kSelectDataDirectory);
    // A directory takes two grid rows, the caption above and the edit with its button below, so
    // the second one starts at row 2.
    downloadDirectory_ = AddDirectoryRow(*directoryGrid, 2, tr("Do&wnload directory"),
                                         tr("B&rowse"), kSelectDownloadDirectory);

    auto* login = new QGridLayout;
    userName_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    // The password is a secret: it is never shown in the clear.
    password_->setEchoMode(QLineEdit::Password);
    auto* userLabel = new QLabel(tr("User &name:"), this);
    auto* passwordLabel = new QLabel(tr("&Password:"), this);
    userLabel->setBuddy(userName_);
    passwordLabel->setBuddy(password_);
    login->addWidget(userLabel, 0, 0);
    login->addWidget(userName_, 0, 1);
    login->addWidget(passwordLabel, 1, 0);
    login->addWidget(password_, 1, 1);

    auto* tasks = new QGridLayout;
    // The label, unit, range and option member of the number rows. The member pointer ties a spin
    // box to its setting, so a new number needs just one more entry here.
    const struct {
        QString label;
        QString unit;
        int low, high;
        int32_t COptions::*setting;
    } rows[] = {
        {tr("Retry &count:"), {}, 0, 999, &COptions::dmRetryCount},
        {tr("&Recovery time:"), tr("seconds"), 0, 9999, &COptions::dmRecoveryTime},
        {tr("&Max concurrent tasks"), {}, 1, 20, &COptions::dmMaxTasks},
        {tr("M&ax tasks per server"), {}, 1, 20, &COptions::dmMaxTasksPerServer},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(r.label, this);
        CSpinEdit* spin = AddSpin(r.low, r.high, r.setting, r.label);
        label->setBuddy(spin);
        tasks->addWidget(label, row, 0);
        tasks->addWidget(spin, row, 1);
        // Without a unit the third column stays empty in that row; the two task limits and the
        // retry count have none.
        if (!r.unit.isEmpty())
            tasks->addWidget(new QLabel(r.unit, this), row, 2);
        ++row;
    }
    // Column 3 holds no widget. It takes the spare width, which keeps the numbers next to their
    // labels.
    tasks->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(directories);
    layout->addLayout(login);
    layout->addLayout(tasks);
    layout->addWidget(AddCheck(tr("&Inform user when ready"), &COptions::dmAlerts));
    layout->addWidget(
        AddCheck(tr("Mark new tasks as \"&stopped\""), &COptions::dmMarkNewTaskStopped));
    layout->addStretch(1);
}

// Uses the grid rows `row` and `row + 1`: for row 2 the caption spans both columns of row 2, and
// the edit and its button share row 3. The edit is returned so that the constructor can keep it in
// a member.
QLineEdit* COptionsPage3::AddDirectoryRow(QGridLayout& grid, int row, const QString& label,
                                          const QString& browse, unsigned titleId) {
    auto* edit = new QLineEdit(this);
    edit->setMaxLength(kMaxPathLength);
    // A dropped folder goes into the edit as it is, a dropped file as its folder.
    auto* drop = new CDropTargetEx(edit);
    drop->Register(edit, kDropFilesFolders);
    auto* caption = new QLabel(label, this);
    caption->setBuddy(edit);
    auto* button = new QPushButton(browse, this);
    // The edit pointer and the title id are captured by value, since the parameters are gone by
    // the time the button is clicked.
    connect(button, &QPushButton::clicked, this, [this, edit, titleId] { Browse(edit, titleId); });
    grid.addWidget(caption, row, 0, 1, 2);
    grid.addWidget(edit, row + 1, 0);
    grid.addWidget(button, row + 1, 1);
    grid.setColumnStretch(0, 1);
    return edit;
}

// The trimmed text of the edit goes in as the path, and the same variable is read back as the
// result. When BrowseForFolder returns false the edit keeps its text untouched.
void COptionsPage3::Browse(QLineEdit* edit, unsigned titleId) {
    std::string path = Trimmed(*edit);
    if (platform::Desktop::Current().BrowseForFolder(resources::LoadString(titleId), path))
        edit->setText(QString::fromStdString(path));
}

void COptionsPage3::ToControls() {
    CBaseOptionsPage::ToControls();
    if (Options() == nullptr)
        return;
    dataDirectory_->setText(QString::fromStdString(Options()->dmDataDirectory));
    downloadDirectory_->setText(QString::fromStdString(Options()->dmDownloadDirectory));
    userName_->setText(QString::fromStdString(Options()->dmUserName));
    password_->setText(QString::fromStdString(Options()->dmPassword));
}

void COptionsPage3::FromControls() {
    CBaseOptionsPage::FromControls();
    if (Options() == nullptr)
        return;
    // The directories are stored trimmed, the same form that ValidateDirectory checks. User name
    // and password are stored as typed, including blanks at either end.
    Options()->dmDataDirectory = Trimmed(*dataDirectory_);
    Options()->dmDownloadDirectory = Trimmed(*downloadDirectory_);
    Options()->dmUserName = userName_->text().toStdString();
    Options()->dmPassword = password_->text().toStdString();
}

// Stops at the first check that fails, so the user isn't asked about the download directory while
// the data directory is still refused. A directory created on the way stays on disk even if a
// later check fails.
bool COptionsPage3::Validate() {
    return ValidateDirectory(dataDirectory_, tr("Data directory")) &&
           ValidateDirectory(downloadDirectory_, tr("Download directory")) &&
           CBaseOptionsPage::Validate();
}

bool COptionsPage3::ValidateDirectory(QLineEdit* edit, const QString& name) {
    // A QPointer turns null when its widget is deleted, which can happen while the message below
    // is open. The old focus is given back only on success; on a refusal the user stays at the
    // edit concerned.
    QPointer<QWidget> hadFocus = QApplication::focusWidget();
    edit->setFocus();
    const std::string path = Trimmed(*edit);
    if (path.empty())
        return Refuse(edit, name.toStdString() + ": " + resources::LoadString(kInvalidValue));
    if (!DirectoryExists(path)) {
        const std::string question = path + ": " + resources::LoadString(kDirectoryDoesntExist) +
                                     ".\r\n " + resources::LoadString(kCreateDirectory);
        // Any answer but Yes fails the check without a second message, because the user has just
        // been told that the directory is missing.
        if (ShowMessage(question, platform::MB_YESNO | platform::MB_ICONQUESTION) !=
            platform::IDYES)
            return false;
        if (!CreateDirectoryPath(path)) {
            // The error text is fetched before the string table is used, since another call in
            // between could replace the last error.
            const std::string reason = platform::ErrorText(platform::GetLastError());
            return Refuse(edit, resources::LoadString(kErrorCreatingDirectory) + ": " + reason);
        }
    }
    if (hadFocus)
        hadFocus->setFocus();
    return true;
}

// Copies this page's fields one by one, so a change that another page made in `to` isn't
// overwritten here.
void COptionsPage3::CopyEdited(const COptions& from, COptions& to) const {
    CBaseOptionsPage::CopyEdited(from, to);
    to.dmDataDirectory = from.dmDataDirectory;
    to.dmDownloadDirectory = from.dmDownloadDirectory;
    to.dmUserName = from.dmUserName;
    to.dmPassword = from.dmPassword;
}
