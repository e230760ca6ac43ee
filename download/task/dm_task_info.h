#pragma once

#include <cstdint>
#include <ctime>
#include <string>

/// A copy of a task's user-visible state: posted to the Download page after every change,
/// edited by the task dialogs, and the form new tasks are created from.
struct DmTaskInfo {
    bool IsZipGoal = false;
    bool Anonymous = true;
    bool ChooseBestSite = false;
    bool InformUser = false;
    int32_t Id = 0;
    int32_t Status = 0;
    int32_t RunMode = 0;
    int32_t Goal = 0;
    int32_t CurrentSpeed = 0;
    int32_t AverageSpeed = 0;
    // Sizes are 64-bit: files past 4 GB show as they are.
    int64_t LocalSize = 0;
    int64_t RemoteSize = 0;
    int64_t TargetSize = 0;
    int32_t Attempt = 0;
    int32_t RetryCount = 0;
    int32_t RecoverySeconds = 0;
    std::time_t RemoteFileTime = 0;
    std::time_t TimeToRun = 0;
    std::time_t RunStartTime = 0;
    std::string LocalDir;
    std::string LocalFile;
    std::string URL;
    std::string StatusText;
    std::string GoalText;
    std::string RunModeText;
    std::string User;
    std::string Password;
};

/// A snapshot for a new task: the retry, login and alert settings from the options, the
/// time to run now.
DmTaskInfo MakeNewTaskInfo();
