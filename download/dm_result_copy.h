#pragma once

#include <string>

class CDmTask;

/// The "Copy File" command of a task: puts the downloaded data into the task's result file
/// in its download directory, replacing what is there, and stamps it with the remote file's
/// time. Without a data file (it was moved into place when the disk had no room for a
/// copy) a result that is there counts as copied. False with the reason in `errorText`;
/// the attempt is logged.
bool CopyTaskResult(CDmTask& task, std::string& errorText);
