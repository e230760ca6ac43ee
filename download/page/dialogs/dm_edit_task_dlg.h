#pragma once

#include "download/task/dm_task_info.h"
#include "download/task/dm_task_url.h"
#include "download/zip/zip_file_info.h"

#include <QDialog>

#include <memory>
#include <string>

class CDmDirBox;
class CDmLoginGroup;
class CDmRetryGroup;
class CDmScheduleGroup;
class CDmTask;
class CDownloadMgr;
class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

/// The task dialog: a new task ("New Task", also for a clone) or the changes of an
/// existing one ("Modify Task"). It edits a snapshot; the page applies the result.
class CDmEditTaskDlg : public QDialog {
    Q_OBJECT

  public:
    enum class Mode { New, Modify };

    /// `alternatives`: the task's mirror list (its own URL included); `task`: the task
    /// being changed (null for a new task), whose archive members the dialog can choose.
    CDmEditTaskDlg(CDownloadMgr& manager, Mode mode, const DmTaskInfo& info,
                   const CDmTaskUrlArray& alternatives = {},
                   std::shared_ptr<CDmTask> task = nullptr, QWidget* parent = nullptr);

    /// The snapshot with the dialog's values (valid after OK).
    const DmTaskInfo& Result() const { return info_; }
    /// The mirror list with the task's URL in it (valid after OK).
    const CDmTaskUrlArray& Alternatives() const { return alternatives_; }

    void accept() override;

    QLineEdit* UrlEdit() const { return url_; }
    QLineEdit* FileEdit() const { return file_; }
    QCheckBox* BestSiteBox() const { return bestSite_; }
    QCheckBox* InformBox() const { return inform_; }
    CDmDirBox* DirBox() const { return dir_; }
    CDmScheduleGroup* Schedule() const { return schedule_; }
    CDmLoginGroup* Login() const { return login_; }
    CDmRetryGroup* Retry() const { return retry_; }
    QRadioButton* GoalButton(int32_t goal) const;
    QPushButton* SelectZipButton() const { return selectZip_; }
    QPushButton* AlternativesButton() const { return alternativesButton_; }

  protected:
    /// Follows the width of the fields' scroll area (see FitWidth).
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildWhat();
    /// Lays the fields out for `width` pixels: the four groups in two columns and the two
    /// checks side by side while they fit, else all in one column, so that a small dialog
    /// scrolls down but never sideways.
    void FitWidth(int width);
    void Fill();
    void EnableByStatus();
    void OnUrlEdited(const QString& text);
    void OnAlternatives();
    void OnSelectZip();
    /// The checks of OK in order; false leaves the dialog open.
    bool CheckUrl();
    bool CheckFileName();
    void Collect();

    CDownloadMgr& manager_;
    Mode mode_;
    DmTaskInfo info_;
    CDmTaskUrlArray alternatives_;
    std::shared_ptr<CDmTask> task_;
    CZipFileInfoArray members_;
    bool headerRead_ = false;
    std::string derivedName_;
    QWidget* content_ = nullptr;
    QGridLayout* groups_ = nullptr;
    QBoxLayout* checks_ = nullptr;
    QWidget* what_ = nullptr;
    int wideWidth_ = 0;
    bool narrow_ = false;
    QLineEdit* url_ = nullptr;
    QPushButton* alternativesButton_ = nullptr;
    QCheckBox* bestSite_ = nullptr;
    QCheckBox* inform_ = nullptr;
    CDmDirBox* dir_ = nullptr;
    QLineEdit* file_ = nullptr;
    CDmScheduleGroup* schedule_ = nullptr;
    CDmLoginGroup* login_ = nullptr;
    QRadioButton* goals_[3] = {};
    QPushButton* selectZip_ = nullptr;
    CDmRetryGroup* retry_ = nullptr;
};
