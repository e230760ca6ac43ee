/*
 * Sets when several tasks run. The constructor shows the common schedule, or Immediate with the
 * current time, and Apply writes run mode and time together.
 */
#include "download/page/dialogs/dm_group_schedule_dlg.h"

#include "download/page/dialogs/dm_schedule_group.h"
#include "platform/base/clock.h"

CDmGroupScheduleDlg::CDmGroupScheduleDlg(std::vector<std::shared_ptr<CDmTask>> tasks,
                                         QWidget* parent)
    : CDmGroupDlg(std::move(tasks), parent) {
    schedule_ = new CDmScheduleGroup;
    SetContent(schedule_);
    // Mode and time are compared as a pair, so two Immediate tasks with different stored times do
    // not agree; they show as Immediate all the same.
    const bool agree =
        AllAgree([](const DmTaskInfo& i) { return std::tie(i.RunMode, i.TimeToRun); });
    const DmTaskInfo& first = Infos().front();
    if (agree)
        schedule_->SetSchedule(first.RunMode, first.TimeToRun, platform::Now());
    else
        schedule_->SetSchedule(0, platform::Now(), platform::Now());
}

void CDmGroupScheduleDlg::Apply() {
    const int32_t mode = schedule_->RunMode();
    // Read for Immediate as well, where it is the time the disabled pickers show.
    const std::time_t time = schedule_->TimeToRun();
    ApplyToEach([&](DmTaskInfo& info) {
        info.RunMode = mode;
        info.TimeToRun = time;
    });
}
