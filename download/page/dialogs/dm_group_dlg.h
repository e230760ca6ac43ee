#pragma once

#include "download/task/dm_task_info.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class CDmTask;
class QVBoxLayout;

/// The base of the "Download Manager Group Settings" dialogs: one setting for several
/// tasks at once. A dialog shows the value the tasks share, or its default when they
/// differ; Apply sets the value in every task.
class CDmGroupDlg : public QDialog {
    Q_OBJECT

  public:
    CDmGroupDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent);

    /// Sets the dialog's value in every task (after OK).
    virtual void Apply() = 0;

  protected:
    /// The snapshots of the tasks, in order.
    const std::vector<DmTaskInfo>& Infos() const { return infos_; }
    /// True when every task has the same value of `field`.
    template <typename Field> bool AllAgree(Field field) const {
        for (const DmTaskInfo& info : infos_) {
            if (!(field(info) == field(infos_.front())))
                return false;
        }
        return true;
    }
    /// Changes each task's snapshot and applies it.
    void ApplyToEach(const std::function<void(DmTaskInfo&)>& change);
    /// Puts the dialog's group above OK and Cancel.
    void SetContent(QWidget* content);

  private:
    std::vector<std::shared_ptr<CDmTask>> tasks_;
    std::vector<DmTaskInfo> infos_;
};

/// The group dialog of a command (32820 login, 32821 schedule, 32822 retry, 32823
/// settings, 32824 directory); null for another command.
std::unique_ptr<CDmGroupDlg>
MakeGroupDialog(unsigned command, std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent);
