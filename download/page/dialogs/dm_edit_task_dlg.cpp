/*
 * Edits one task's settings, for a new task or an existing one, in a copy held in info_ and
 * alternatives_. The constructor builds the fields, Fill loads them from info_, and EnableByStatus
 * then locks what the task's status does not allow. On OK, accept runs the checks, which may
 * rewrite the URL and file name fields, and only then does Collect read the fields back into
 * info_. The field groups stand in two columns or in one, depending on the width of the scroll
 * area.
 */
#include "download/page/dialogs/dm_edit_task_dlg.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "download/task/dm_new_task.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "download/page/dialogs/dm_alter_url_dlg.h"
#include "download/page/dialogs/dm_dir_box.h"
#include "download/page/dialogs/dm_login_group.h"
#include "download/page/dialogs/dm_retry_group.h"
#include "download/page/dialogs/dm_schedule_group.h"
#include "download/page/zip/select_zip_dlg.h"
#include "platform/base/clock.h"
#include "prefetch/page/run_modal.h"
#include "pagekit/drop_target.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Any answer but Yes, such as closing the box, counts as no.
bool Ask(const std::string& question) {
    return ShowMessage(question, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

// Both "/data" and "/data/" with "a.zip" give "/data/a.zip". An empty directory gives the bare
// name and not a path at the root.
std::string JoinPath(std::string directory, const std::string& name) {
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    return directory + name;
}

} // namespace

CDmEditTaskDlg::CDmEditTaskDlg(CDownloadMgr& manager, Mode mode, const DmTaskInfo& info,
                               const CDmTaskUrlArray& alternatives, std::shared_ptr<CDmTask> task,
                               QWidget* parent)
    : QDialog(parent), manager_(manager), mode_(mode), info_(info), task_(std::move(task)) {
    alternatives_.CopyFrom(alternatives);
    setWindowTitle(mode == Mode::New ? tr("New Task") : tr("Modify Task"));
    url_ = new QLineEdit;
    auto* urlLabel = new QLabel(tr("&URL:"));
    urlLabel->setBuddy(url_);
    auto* drop = new CDropTargetEx(this);
    drop->Register(url_, kDropText);
    drop->SetNotify([](const std::string&, QPoint) {}, true);
    alternativesButton_ = new QPushButton(tr("Alternati&ve URLs"));
    alternativesButton_->setAutoDefault(false);
    connect(alternativesButton_, &QPushButton::clicked, this, &CDmEditTaskDlg::OnAlternatives);
    bestSite_ = new QCheckBox(tr("Ch&oose best site before run"));
    inform_ = new QCheckBox(tr("Inform when download complete"));
    dir_ = new CDmDirBox;
    auto* dirLabel = new QLabel(tr("&Download directory:"));
    dirLabel->setBuddy(dir_->Combo());
    file_ = new QLineEdit;
    auto* fileLabel = new QLabel(tr("Save &file as:"));
    fileLabel->setBuddy(file_);

    auto* top = new QGridLayout;
    top->addWidget(urlLabel, 0, 0);
    top->addWidget(url_, 0, 1);
    top->addWidget(alternativesButton_, 0, 2);
    checks_ = new QHBoxLayout;
    checks_->addWidget(bestSite_);
    checks_->addWidget(inform_);
    checks_->addStretch(1);
    top->addLayout(checks_, 1, 1, 1, 2);
    top->addWidget(dirLabel, 2, 0);
    top->addWidget(dir_, 2, 1, 1, 2);
    top->addWidget(fileLabel, 3, 0);
    top->addWidget(file_, 3, 1, 1, 2);
    top->setColumnStretch(1, 1);

    schedule_ = new CDmScheduleGroup;
    login_ = new CDmLoginGroup;
    retry_ = new CDmRetryGroup;
    what_ = BuildWhat();
    groups_ = new QGridLayout;
    groups_->addWidget(schedule_, 0, 0);
    groups_->addWidget(login_, 0, 1);
    groups_->addWidget(what_, 1, 0);
    groups_->addWidget(retry_, 1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDmEditTaskDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDmEditTaskDlg::reject);
    // The fields scroll when the dialog is smaller than they need (a small screen).
    content_ = new QWidget;
    auto* fields = new QVBoxLayout(content_);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addLayout(top);
    fields->addLayout(groups_);
    fields->addStretch(1);
    auto* area = new QScrollArea;
    area->setWidget(content_);
    // The viewport is watched, not the dialog, because its width is what the fields really get: a
    // vertical scroll bar narrows it while the dialog keeps its size.
    area->viewport()->installEventFilter(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area, 1);
    layout->addWidget(buttons);
    // Room for the fields and the button row, plus 40 pixels each way. A content hint of 600 by
    // 400 with buttons 30 high gives 640 by 470.
    resize(content_->sizeHint() + QSize(40, buttons->sizeHint().height() + 40));

    // Fill must come first: it sets headerRead_, on which EnableByStatus decides whether ZIP
    // members can be chosen.
    Fill();
    EnableByStatus();
    // textEdited is emitted for the user's typing and not for setText, so filling the field or
    // writing back a normalized URL does not touch the file name.
    connect(url_, &QLineEdit::textEdited, this, &CDmEditTaskDlg::OnUrlEdited);
}

bool CDmEditTaskDlg::eventFilter(QObject* watched, QEvent* event) {
    // The constructor installs this filter on the scroll area's viewport, a QWidget, which the
    // cast below relies on. The event is passed on afterwards so that the scroll area still lays
    // itself out.
    if (event->type() == QEvent::Resize)
        FitWidth(static_cast<QWidget*>(watched)->width());
    return QDialog::eventFilter(watched, event);
}

void CDmEditTaskDlg::FitWidth(int width) {
    // The first call comes before any rearranging, so the groups are still side by side. Measured
    // in one column the width would be smaller, and the switch back to two columns would come too
    // early. With 700 measured, 699 gives one column and 700 gives two.
    if (wideWidth_ == 0) // measured once, with the groups side by side
        wideWidth_ = content_->minimumSizeHint().width();
    const bool narrow = width < wideWidth_;
    // Resize events come in quick succession; the layout is rebuilt only when the threshold has
    // been crossed.
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    checks_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The order in one column: the left column of the wide layout from top to bottom, then the
    // right one.
    QWidget* const byTopic[] = {schedule_, what_, login_, retry_};
    // removeWidget takes a group out of the layout without deleting it or changing its parent, so
    // the same widgets can be added again at new places.
    for (QWidget* group : byTopic)
        groups_->removeWidget(group);
    if (narrow) {
        int row = 0;
        for (QWidget* group : byTopic)
            groups_->addWidget(group, row++, 0);
    } else {
        groups_->addWidget(schedule_, 0, 0);
        groups_->addWidget(login_, 0, 1);
        groups_->addWidget(what_, 1, 0);
        groups_->addWidget(retry_, 1, 1);
    }
    // Drops the cached size hints of the old arrangement, so the scroll area works with the new
    // height and minimum width.
    content_->layout()->invalidate();
}

QWidget* CDmEditTaskDlg::BuildWhat() {
    auto* group = new QGroupBox(tr("What to do"));
    // The goal constants serve as indexes into goals_, so a button's index is the value Collect
    // stores in info_.Goal. The buttons exclude one another because they share the group box as
    // parent.
    goals_[dm::kLoadFile] = new QRadioButton(tr("Load &whole file"));
    goals_[dm::kLoadZipHeader] = new QRadioButton(tr("Load &ZIP header"));
    goals_[dm::kLoadZipFiles] = new QRadioButton(tr("&Load selected files"));
    selectZip_ = new QPushButton(tr("S&elect ZIP files"));
    selectZip_->setAutoDefault(false);
    connect(selectZip_, &QPushButton::clicked, this, &CDmEditTaskDlg::OnSelectZip);
    auto* layout = new QGridLayout(group);
    layout->addWidget(goals_[0], 0, 0);
    layout->addWidget(goals_[1], 1, 0);
    layout->addWidget(goals_[2], 2, 0);
    layout->addWidget(selectZip_, 2, 1);
    layout->setColumnStretch(2, 1);
    return group;
}

QRadioButton* CDmEditTaskDlg::GoalButton(int32_t goal) const {
    // A goal outside 0 to 2 has no button. Fill then checks none, and Collect, finding none
    // checked, leaves info_.Goal as it was.
    return goal >= 0 && goal < 3 ? goals_[goal] : nullptr;
}

void CDmEditTaskDlg::Fill() {
    const COptions& options = TheOptions();
    url_->setText(QString::fromStdString(info_.URL));
    bestSite_->setChecked(info_.ChooseBestSite);
    inform_->setChecked(info_.InformUser);
    dir_->SetDirectory(info_.LocalDir.empty() ? options.dmDownloadDirectory : info_.LocalDir);
    // Recorded even when the task has a file name of its own. OnUrlEdited compares the field with
    // it to tell a name taken from the URL from one the user chose.
    derivedName_ = info_.URL.empty() ? std::string() : TaskFileNameForUrl(info_.URL);
    file_->setText(
        QString::fromStdString(info_.LocalFile.empty() ? derivedName_ : info_.LocalFile));
    schedule_->SetSchedule(info_.RunMode, info_.TimeToRun, platform::Now());
    // A task without a user name shows the login from the options, while the anonymous choice
    // still comes from the task. Collect decides whether what is shown here goes into the task.
    if (info_.User.empty())
        login_->SetLogin(info_.Anonymous, options.dmUserName, options.dmPassword);
    else
        login_->SetLogin(info_.Anonymous, info_.User, info_.Password);
    if (QRadioButton* goal = GoalButton(info_.Goal))
        goal->setChecked(true);
    retry_->SetValues(info_.RetryCount, info_.RecoverySeconds);
    std::string problem;
    // A new task, or one given without its CDmTask, skips the read and counts as having no header.
    // The reason for a failed read is not shown; the ZIP choices just stay disabled.
    headerRead_ = task_ && mode_ == Mode::Modify && task_->ReadZipHeader(members_, problem);
}

void CDmEditTaskDlg::EnableByStatus() {
    // Members can be chosen once the archive's directory has been loaded.
    selectZip_->setEnabled(headerRead_);
    goals_[dm::kLoadZipFiles]->setEnabled(headerRead_);
    // The choice between whole file and ZIP header is open only while the task's status is still
    // kCreated.
    const bool created = info_.Status == dm::kCreated;
    goals_[dm::kLoadFile]->setEnabled(created);
    goals_[dm::kLoadZipHeader]->setEnabled(created);
    // Comes last because it overrides the goal states set above. The ZIP button is only renamed:
    // with a header read it stays enabled, so the members of a running task can be viewed.
    // Directory, schedule, login and retry fields are not locked here.
    if (info_.Status == dm::kRunning) {
        selectZip_->setText(tr("Vi&ew ZIP files"));
        for (QWidget* widget :
             {static_cast<QWidget*>(url_), static_cast<QWidget*>(bestSite_),
              static_cast<QWidget*>(alternativesButton_), static_cast<QWidget*>(file_)})
            widget->setEnabled(false);
        for (QRadioButton* goal : goals_)
            goal->setEnabled(false);
    }
}

void CDmEditTaskDlg::OnUrlEdited(const QString& text) {
    const std::string typed = file_->text().toStdString();
    std::string url = text.toStdString();
    // Works on a copy, so the text is not rewritten under the user's cursor; CheckUrl puts the
    // normalized form into the field on OK.
    const std::string derived = NormalizeTaskUrl(url) ? TaskFileNameForUrl(url) : std::string();
    // The name follows the URL until the user changes it. If "a.zip" was derived and is still in
    // the field, a URL that yields "b.zip" replaces it, but a typed "mine.zip" stays. A URL that
    // cannot be normalized yet derives an empty name, and the empty field is filled again once one
    // can.
    if (typed.empty() || typed == derivedName_)
        file_->setText(QString::fromStdString(derived));
    derivedName_ = derived;
}

void CDmEditTaskDlg::OnAlternatives() {
    CDmAlterUrlDlg dialog(alternatives_, url_->text().trimmed().toStdString(), this);
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return;
    alternatives_.CopyFrom(dialog.Urls());
    if (!dialog.DefaultUrl().empty()) {
        url_->setText(QString::fromStdString(dialog.DefaultUrl()));
        // setText does not emit textEdited, so the file name has to be brought up to date by hand.
        OnUrlEdited(url_->text());
    }
}

void CDmEditTaskDlg::OnSelectZip() {
    if (!task_ || !headerRead_)
        return;
    const bool running = info_.Status == dm::kRunning;
    CSelectZipDlg dialog(info_.URL, members_, !running, info_.Id, this);
    // For a running task the dialog serves as a view: whatever it returns, neither the data file
    // nor the member choice is touched.
    if (RunModalDialog(dialog) != QDialog::Accepted || !dialog.Confirmed() || running)
        return;
    // The data of an earlier choice no longer fits the new one.
    ::unlink(task_->GetDataPath("dat").c_str());
    members_ = dialog.Members();
    task_->SetZipMembers(members_);
    // Choosing members implies this goal; Collect reads it from the checked button.
    goals_[dm::kLoadZipFiles]->setChecked(true);
}

bool CDmEditTaskDlg::CheckUrl() {
    std::string url = url_->text().toStdString();
    const bool valid = NormalizeTaskUrl(url);
    // Written back even when the URL is refused, so the user sees the text that was judged. After
    // a pass, CheckFileName and Collect read the normalized form from the field.
    url_->setText(QString::fromStdString(url));
    if (!valid) {
        ShowMessage("Specified URL seems wrong", platform::MB_OK | platform::MB_ICONERROR);
        url_->setFocus();
        return false;
    }
    // A new task has no id of its own yet, so 0 stands in for it.
    const int32_t id = mode_ == Mode::New ? 0 : info_.Id;
    if (manager_.IsUrlQueued(id, url) &&
        !Ask("Task with specified URL already exist in queue. Proceed?"))
        return false;
    return true;
}

bool CDmEditTaskDlg::CheckFileName() {
    std::string name = file_->text().trimmed().toStdString();
    // An empty field falls back to the name derived from the URL. Cleaning comes after that, so it
    // covers typed and derived names alike, and "download" is the last resort when nothing is
    // left.
    if (name.empty()) {
        std::string url = url_->text().toStdString();
        NormalizeTaskUrl(url);
        name = TaskFileNameForUrl(url);
    }
    name = CleanTaskFileName(name);
    if (name.empty())
        name = "download";
    // Collect takes the name from the field, so the final form has to be put there.
    file_->setText(QString::fromStdString(name));
    // Only a new task is checked against existing files; a modified one goes through with the name
    // it has.
    if (mode_ != Mode::New)
        return true;
    const std::string directory = dir_->Directory();
    if (!manager_.IsLocalFileTaken(0, directory, name))
        return true;
    if (!Ask("Specified local file already exist. Overwrite?"))
        return false;
    ::unlink(JoinPath(directory, name).c_str());
    return true;
}

void CDmEditTaskDlg::accept() {
    int32_t retryCount = 0, recoverySeconds = 0;
    // The order matters: CheckFileName may derive a name from the URL that CheckUrl has
    // normalized, and it looks for that name in the directory checked in between. A failed step
    // returns without QDialog::accept, so the dialog stays open.
    if (!CheckUrl())
        return;
    if (!CheckDownloadDirectory(dir_->Directory()))
        return;
    if (!CheckFileName() || !retry_->GetValues(retryCount, recoverySeconds))
        return;
    // info_ is written from here on, after the checks have passed. The retry values were read into
    // locals so that a refused number leaves info_ unchanged.
    Collect();
    info_.RetryCount = retryCount;
    info_.RecoverySeconds = recoverySeconds;
    // Done on acceptance, so directories tried and then cancelled do not enter the history.
    dir_->Remember(info_.LocalDir);
    QDialog::accept();
}

void CDmEditTaskDlg::Collect() {
    info_.URL = url_->text().toStdString();
    info_.ChooseBestSite = bestSite_->isChecked();
    info_.InformUser = inform_->isChecked();
    info_.LocalDir = dir_->Directory();
    info_.LocalFile = file_->text().trimmed().toStdString();
    info_.RunMode = schedule_->RunMode();
    // An anonymous login the user left as it was keeps the task's own anonymous pair (an
    // empty name means the same to the loaders).
    const bool keepAnonymous = info_.Anonymous && login_->IsAnonymous() &&
                               (info_.User.empty() || info_.User == kAnonymousUser);
    // Must follow keepAnonymous, which compares the task's former setting with the one in the
    // dialog.
    info_.Anonymous = login_->IsAnonymous();
    // Fill may have shown the login from the options in place of an empty one. A task that was
    // anonymous with no user name, and still is, therefore keeps its empty name instead of taking
    // over the options' user.
    if (!keepAnonymous) {
        info_.User = login_->User();
        info_.Password = login_->Password();
    }
    // An immediate task keeps its time: the pickers only showed the present.
    if (info_.RunMode != dm::kImmediate)
        info_.TimeToRun = schedule_->TimeToRun();
    // Keeps the task's own URL among its alternatives, also when it was typed here or deleted in
    // the list dialog; one already listed is ignored.
    alternatives_.Add(info_.URL);
    for (int32_t goal = 0; goal < 3; ++goal) {
        if (goals_[goal]->isChecked())
            info_.Goal = goal;
    }
}
