/*
 * Shows the details of one task as a two-column list of names and values. The constructor creates
 * a fixed set of rows; ShowTask fills and reveals them, and ClearValues empties and hides them.
 * Whether the rows are hidden is the sole record of whether a task is shown: HasTask reads it, and
 * paintEvent draws a hint when there is none.
 */
#include "download/page/dm_info_list.h"

#include "download/page/dm_task_list.h"
#include "download/page/dm_value_texts.h"
#include "download/task/dm_texts.h"

#include <QHeaderView>
#include <QPainter>

namespace {

// The values are row indexes and must keep the order of `names` in the constructor. A new row
// needs an entry in both places, before kRows, which gives the count.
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

// Zero means that no time is known and gives an empty text. Otherwise the time is shown in the
// local zone and in the date format of the C locale.
QString LocalTimeText(std::time_t time) {
    if (time == 0)
        return QString();
    std::tm local{};
    localtime_r(&time, &local);
    char text[128] = {};
    std::strftime(text, sizeof text, "%c", &local);
    return QString::fromLocal8Bit(text);
}

// "/data" and "a.zip" give "/data/a.zip", and "/data/" gives the same. A file name that is empty
// or already absolute, or an empty directory, returns the file name unchanged.
QString FullPath(const DmTaskInfo& info) {
    if (info.LocalFile.empty() || info.LocalFile.front() == '/' || info.LocalDir.empty())
        return QString::fromStdString(info.LocalFile);
    std::string path = info.LocalDir;
    if (path.back() != '/')
        path += '/';
    return QString::fromStdString(path + info.LocalFile);
}

// Without a known total, a remote size of 0 or less, there is no percentage to give, so just the
// received size is shown.
QString ReceivedText(const DmTaskInfo& info) {
    if (info.RemoteSize <= 0)
        return ExactSizeText(info.LocalSize);
    // The three texts go in with one arg call, which replaces the places in a single pass; a
    // percent sign inside an inserted text cannot be taken for a place. The tr of the class is
    // named because a free function has none.
    return CDmInfoList::tr("%1 of %2 (%3)")
        .arg(SizeText(info.LocalSize), SizeText(info.RemoteSize), PercentText(info));
}

} // namespace

CDmInfoList::CDmInfoList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setHeaderLabels({tr("Name"), tr("Value")});
    // The values take the width the names leave; a long address or path is shortened in
    // its middle, where it says least, and shown whole as the row's tip.
    setTextElideMode(Qt::ElideMiddle);
    header()->setStretchLastSection(true);
    const QString names[kRows] = {
        tr("URL"),       tr("Local file"),   tr("Mode"),     tr("Goal"),        tr("File Date"),
        tr("Size"),      tr("Status"),       tr("Received"), tr("Current BPS"), tr("Average BPS"),
        tr("Time left"), tr("Time elapsed"), tr("Attempt")};
    for (const QString& name : names)
        new QTreeWidgetItem(this, {name});
    // Measured while the rows are still visible; ClearValues below hides them.
    resizeColumnToContents(0);
    setMinimumSize(60, 20);
    ClearValues();
}

// Writes only a changed text, so regular refreshes with equal values cause no needless updates.
// The tip is set along with the text and so stays equal to it.
void CDmInfoList::SetValue(int row, const QString& value) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item != nullptr && item->text(1) != value) {
        item->setText(1, value);
        item->setToolTip(1, value);
    }
}

// `now` is passed in and must be on the same clock as RunStartTime: a start of 1000 and a `now` of
// 1090 give 90 seconds elapsed.
void CDmInfoList::ShowTask(const DmTaskInfo& info, std::time_t now) {
    SetValue(kUrl, QString::fromStdString(info.URL));
    SetValue(kLocalFile, FullPath(info));
    SetValue(kMode, QString::fromStdString(info.RunModeText));
    SetValue(kGoal, QString::fromStdString(info.GoalText));
    SetValue(kFileDate, LocalTimeText(info.RemoteFileTime));
    SetValue(kSize, info.RemoteSize > 0 ? ExactSizeText(info.RemoteSize) : QString());
    SetValue(kStatus, QString::fromStdString(info.StatusText));
    SetValue(kReceived, ReceivedText(info));
    // A speed and the times belong to a transfer that runs; a stopped or finished task
    // keeps none of its last ones.
    const bool running = info.Status == dm::kRunning && info.RunStartTime != 0;
    SetValue(kCurrentBps, running ? SpeedText(info.CurrentSpeed) : QString());
    SetValue(kAverageBps, running ? SpeedText(info.AverageSpeed) : QString());
    // 0 stands for "no estimate" and leaves the row blank, both for a task that is not running and
    // when SecondsLeft gives nothing above 0.
    const int64_t left = running ? SecondsLeft(info) : 0;
    SetValue(kTimeLeft, left > 0 ? DurationText(left) : QString());
    SetValue(kTimeElapsed, running ? DurationText(now - info.RunStartTime) : QString());
    SetValue(kAttempt, QString::number(info.Attempt));
    // Revealing the rows is what makes HasTask true and stops the hint from being drawn.
    for (int row = 0; row < topLevelItemCount(); ++row)
        topLevelItem(row)->setHidden(false);
}

// The texts are emptied as well as hidden, because Value reads hidden rows too and would otherwise
// return those of the last task.
void CDmInfoList::ClearValues() {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        topLevelItem(row)->setText(1, QString());
        topLevelItem(row)->setToolTip(1, QString());
        topLevelItem(row)->setHidden(true);
    }
}

// The first row can speak for the others, since ShowTask and ClearValues change the hidden state
// of all rows together.
bool CDmInfoList::HasTask() const {
    return topLevelItemCount() > 0 && !topLevelItem(0)->isHidden();
}

void CDmInfoList::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    if (HasTask())
        return;
    // The painter opens on the viewport, the widget that a scroll area's paint event is for, and
    // after the base class has drawn, so the hint lies on top.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(6, 4, -6, -4),
                     Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap,
                     tr("Select a task above to see its address, file, progress and speed "
                        "here."));
}

// `name` must be the translated row name, as shown in the first column. An unknown name and a
// blank value both return an empty text.
QString CDmInfoList::Value(const QString& name) const {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->text(0) == name)
            return topLevelItem(row)->text(1);
    }
    return QString();
}
