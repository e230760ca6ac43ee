/*
 * Makes a task's result file from its data file, which stays in place so that the copy can be
 * repeated; a failed copy or the lack of both files counts as failure.
 */
#include "download/dm_result_copy.h"

#include "download/task/dm_local_file.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "platform/base/error.h"
#include "platform/kernel/file.h"

bool CopyTaskResult(CDmTask& task, std::string& errorText) {
    const std::string from = task.GetDataPath("dat");
    const std::string to = task.GetResultPath();
    if (!platform::FileExists(from)) {
        if (platform::FileExists(to))
            return true;
        errorText = platform::ErrorText(platform::ERROR_FILE_NOT_FOUND);
        task.LogError(dm_log::kCopying, errorText, " " + to);
        return false;
    }
    platform::CreateDirectories(task.GetLocalDir());
    if (!platform::CopyFile(from, to, false)) {
        errorText = platform::ErrorText(platform::GetLastError());
        task.LogError(dm_log::kCopying, errorText, " " + to);
        return false;
    }
    CDmLocalFile result;
    uint64_t length = 0;
    // Setting the time is extra: when the result cannot be opened here, the copy still counts as
    // done.
    if (result.Open(to, false, length))
        result.SetTimes(task.GetRemoteFileTime());
    task.LogInfo(dm_log::kCopying, to);
    return true;
}
