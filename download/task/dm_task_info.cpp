/*
 * Seeds a new task from the current options; what it leaves alone, such as Anonymous being true
 * and Id being 0, keeps the defaults of DmTaskInfo.
 */
#include "download/task/dm_task_info.h"

#include "app/options.h"
#include "platform/base/clock.h"

DmTaskInfo MakeNewTaskInfo() {
    const COptions& options = TheOptions();
    DmTaskInfo info;
    info.RetryCount = options.dmRetryCount;
    info.RecoverySeconds = options.dmRecoveryTime;
    info.TimeToRun = platform::Now();
    info.User = options.dmUserName;
    info.Password = options.dmPassword;
    info.InformUser = options.dmAlerts != 0;
    return info;
}
