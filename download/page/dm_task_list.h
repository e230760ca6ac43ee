#pragma once

#include "download/task/dm_task_info.h"

#include <QHash>
#include <QTreeWidget>

#include <ctime>
#include <vector>

/// The task list of the Download tab: one row per task in queue order, the row's data the
/// task number. Columns: status, file, size, received, percent (drawn as a bar), speed and
/// time left.
class CDmTaskList : public QTreeWidget {
    Q_OBJECT

  public:
    enum Column { kStatus, kFile, kSize, kReceived, kPercent, kSpeed, kTimeLeft, kColumns };

    explicit CDmTaskList(QWidget* parent = nullptr);

    /// Updates the task's row, or appends one; the row.
    QTreeWidgetItem* SetTask(const DmTaskInfo& info);
    QTreeWidgetItem* RowOf(int32_t id) const;
    /// Removes the task's row; false when it has none.
    bool RemoveTask(int32_t id);
    void ClearTasks();
    static int32_t IdOf(const QTreeWidgetItem* row);
    /// The selected task numbers, top to bottom.
    std::vector<int32_t> SelectedIds() const;
    /// The focused task number, -1 when none.
    int32_t FocusedId() const;
    /// Whether a selected task can be started (one that is not running) and whether one can
    /// be stopped (running or waiting for its turn).
    bool CanRunSelected() const;
    bool CanStopSelected() const;
    /// Selects and focuses the row alone.
    void SelectOnly(QTreeWidgetItem* row);
    /// Shows the columns that the list's width leaves room for: while the columns are wider
    /// than the list, Received, Size, Time left and Speed are hidden in that order (the Info
    /// pane shows them for the selected task) rather than the list scrolling sideways.
    void FitColumns();
    /// Shows every column again at its own width, as the stored widths are taken from.
    void ShowAllColumns();

  signals:
    void ContextMenuKey();

  protected:
    /// The number columns as wide as their longest usual text; the File column takes the
    /// rest of the list's width.
    void SizeColumns();
    void keyPressEvent(QKeyEvent* event) override;
    /// An empty list says how tasks are made.
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    QHash<int32_t, QTreeWidgetItem*> rows_;
};

/// Texts of a task's values as the lists show them.
QString PercentText(const DmTaskInfo& info);
int PercentOf(const DmTaskInfo& info);
/// Time left of a running transfer: remaining bytes over the average speed; 0 without a
/// start time or a speed.
int64_t SecondsLeft(const DmTaskInfo& info);
