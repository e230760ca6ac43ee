/*
 * Shows one task as a fixed table of names and values. The constructor creates the rows once;
 * ShowTask then formats a snapshot and writes the second column by row number, and ClearValues
 * empties that column while the rows stay. The helpers turn times and paths into text.
 */
#include "download/page/dm_info_list.h"

#include "download/page/dm_task_list.h"

#include <QHeaderView>

namespace {

// The order must match the `names` array in the constructor, because ShowTask addresses rows by
// these numbers. A new row needs an entry in both at the same place; kRows gives the array its
// size.
enum Row {
    kUrl,
    kLocalFile,
    kMode,
    kGoal,
    kFileDate,
    kSize,
    kStatus,
    kReceived,
    kCurrentBps,
    kAverageBps,
    kTimeLeft,
    kTimeElapsed,
    kAttempt,
    kRows
};

QString LocalTimeText(std::time_t time) {
    // Zero stands for an unknown time and gives an empty value instead of a date in 1970.
    if (time == 0)
        return QString();
    std::tm local{};
    localtime_r(&time, &local);
    char text[128] = {};
    std::strftime(text, sizeof text, "%c", &local);
    return QString::fromLocal8Bit(text);
}

// Joins directory and file with exactly one slash added where needed: "/data" and "a.zip" give
// "/data/a.zip", and "/data/" gives the same. An absolute file name, or an empty directory, leaves
// the file name as it is.
QString FullPath(const DmTaskInfo& info) {
    if (info.LocalFile.empty() || info.LocalFile.front() == '/' || info.LocalDir.empty())
        return QString::fromStdString(info.LocalFile);
    std::string path = info.LocalDir;
    if (path.back() != '/')
        path += '/';
    return QString::fromStdString(path + info.LocalFile);
}

} // namespace

CDmInfoList::CDmInfoList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setHeaderLabels({tr("Name"), tr("Value")});
    setColumnWidth(0, 100);
    setColumnWidth(1, 200);
    const QString names[kRows] = {
        tr("URL"),       tr("Local file"),   tr("Mode"),     tr("Goal"),        tr("File Date"),
        tr("Size"),      tr("Status"),       tr("Received"), tr("Current BPS"), tr("Average BPS"),
        tr("Time left"), tr("Time elapsed"), tr("Attempt")};
    for (const QString& name : names)
        new QTreeWidgetItem(this, {name});
    setMinimumSize(60, 20);
}

void CDmInfoList::SetValue(int row, const QString& value) {
    QTreeWidgetItem* item = topLevelItem(row);
    // Equal text is not set again, which spares the view needless updates, as ShowTask can run
    // every second.
    if (item != nullptr && item->text(1) != value)
        item->setText(1, value);
}

void CDmInfoList::ShowTask(const DmTaskInfo& info, std::time_t now) {
    SetValue(kUrl, QString::fromStdString(info.URL));
    SetValue(kLocalFile, FullPath(info));
    SetValue(kMode, QString::fromStdString(info.RunModeText));
    SetValue(kGoal, QString::fromStdString(info.GoalText));
    SetValue(kFileDate, LocalTimeText(info.RemoteFileTime));
    SetValue(kSize, QString::number(info.RemoteSize));
    SetValue(kStatus, QString::fromStdString(info.StatusText));
    SetValue(kReceived, QString::number(info.LocalSize));
    SetValue(kCurrentBps, QString::number(info.CurrentSpeed));
    SetValue(kAverageBps, QString::number(info.AverageSpeed));
    // A start time of 0 means that there is no run to measure, so both durations are formatted
    // from 0. With a start of 1000 and `now` of 1060, 60 seconds have elapsed.
    const bool started = info.RunStartTime != 0;
    SetValue(kTimeLeft, DurationText(started ? SecondsLeft(info) : 0));
    SetValue(kTimeElapsed, DurationText(started ? now - info.RunStartTime : 0));
    SetValue(kAttempt, QString::number(info.Attempt));
    resizeColumnToContents(1);
}

void CDmInfoList::ClearValues() {
    for (int row = 0; row < topLevelItemCount(); ++row)
        topLevelItem(row)->setText(1, QString());
}

QString CDmInfoList::Value(const QString& name) const {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        // The row name is compared with the translated label, so `name` has to be in the language
        // shown.
        if (topLevelItem(row)->text(0) == name)
            return topLevelItem(row)->text(1);
    }
    return QString();
}
