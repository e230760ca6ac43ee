/*
 * Lets the user type, pick, drop or browse for a download directory, and checks the result. The
 * box is filled from the stored history once, when it is built; the text in its edit field is the
 * value that Directory() returns. A dialog calls CheckDownloadDirectory on that text first and
 * Remember once it takes the directory, so the history is written by Remember alone and not by
 * typing or browsing.
 */
#include "download/page/dialogs/dm_dir_box.h"

#include "app/errors/error_reporting.h"
#include "download/task/dm_dir_history.h"
#include "platform/base/error.h"
#include "platform/desktop/desktop.h"
#include "platform/kernel/file.h"
#include "resources/string_table.h"
#include "pagekit/drop_target.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// String table numbers of the messages CheckDownloadDirectory shows.
constexpr unsigned kErrorCreatingDirectory = 162;
constexpr unsigned kDirectoryMissing = 183;
constexpr unsigned kCreateDirectory = 184;

} // namespace

CDmDirBox::CDmDirBox(QWidget* parent) : QWidget(parent) {
    combo_ = new QComboBox;
    combo_->setEditable(true);
    // Enter in the field must not add the typed text to the drop-down, which holds the stored
    // history.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo_->setMinimumContentsLength(12);
    // The width hint comes from the 12 characters set above and not from the longest entry, so one
    // long path in the history cannot widen the dialog.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CDmDirHistory history;
    history.Load();
    for (const std::string& entry : history.Entries())
        combo_->addItem(QString::fromStdString(entry));
    browse_ = new QPushButton(tr("&Browse"));
    browse_->setAutoDefault(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(combo_, 1);
    layout->addWidget(browse_);
    connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
    drop_ = new CDropTargetEx(this);
    drop_->Register(combo_->lineEdit(), kDropFilesFolders);
    drop_->SetNotify([](const std::string&, QPoint) {}, true);
}

void CDmDirBox::SetDirectory(const std::string& directory) {
    combo_->setEditText(QString::fromStdString(directory));
}

std::string CDmDirBox::Directory() const {
    return combo_->currentText().trimmed().toStdString();
}

void CDmDirBox::Remember(const std::string& directory) const {
    CDmDirHistory history;
    // The history is read again before the entry is added, so entries saved since this box was
    // built are not overwritten. The open drop-down is not refreshed.
    history.Load();
    history.Add(directory);
    history.Save();
}

void CDmDirBox::Browse() {
    // Carries the current text into the chooser and the chosen folder back; when the chooser
    // returns false the box keeps its text.
    std::string path = Directory();
    if (platform::Desktop::Current().BrowseForFolder(tr("Select download directory").toStdString(),
                                                     path))
        SetDirectory(path);
}

bool CheckDownloadDirectory(const std::string& directory) {
    // Directory() trims its text, so a field of blanks arrives here as empty too.
    if (directory.empty()) {
        ShowMessage("Please enter the download directory",
                    platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    if (platform::DirectoryExists(directory))
        return true;
    const std::string question = directory + ": " + resources::LoadString(kDirectoryMissing) +
                                 ".\r\n " + resources::LoadString(kCreateDirectory);
    // Any answer but Yes refuses the directory, with no further message.
    if (ShowMessage(question, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;
    if (platform::CreateDirectories(directory))
        return true;
    ShowMessage(resources::LoadString(kErrorCreatingDirectory) + ": " +
                    platform::ErrorText(platform::GetLastError()),
                platform::MB_OK | platform::MB_ICONERROR);
    return false;
}
