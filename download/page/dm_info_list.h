#pragma once

#include "download/task/dm_task_info.h"

#include <QTreeWidget>

#include <ctime>

/// The selected task's values, one row per value ("URL", "Local file", ... "Attempt"); an
/// update changes the values in place.
class CDmInfoList : public QTreeWidget {
    Q_OBJECT

  public:
    explicit CDmInfoList(QWidget* parent = nullptr);

    /// Fills the rows from the snapshot; `now` is the calendar time of the update.
    void ShowTask(const DmTaskInfo& info, std::time_t now);
    /// Empties and hides the rows: the pane then says how to fill it.
    void ClearValues();
    /// Whether a task's values are shown.
    bool HasTask() const;
    /// The value shown in the row named `name` (empty when there is no such row).
    QString Value(const QString& name) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void SetValue(int row, const QString& value);
};
