#pragma once

#include "download/dm_queue.h"
#include "download/task/dm_task_info.h"
#include "platform/base/types.h"

#include <memory>
#include <string>
#include <vector>

class CDmTask;
class IModemStatus;

/// The download manager: owns the task queue, loads and stores the task list, creates
/// tasks, and on every timer round starts waiting tasks within the global and per-server
/// limits. One object, created by the main dialog (or the terminal tool).
class CDownloadMgr {
  public:
    CDownloadMgr() = default;
    ~CDownloadMgr();
    CDownloadMgr(const CDownloadMgr&) = delete;
    CDownloadMgr& operator=(const CDownloadMgr&) = delete;

    /// Reads "Last ID" and every task under "Tasks" below `registryPath` (the "Download
    /// Manager" key). A task whose record is damaged is skipped and reported in
    /// GetLoadProblems; the others load. Posts the list-reloaded notification.
    bool Init(platform::HWND window, const std::string& registryPath);
    bool SaveLastId();
    void Enable() { enabled = true; }
    void Disable() { enabled = false; }
    bool IsEnabled() const { return enabled; }
    /// One scheduling pass: starts at most one ready task.
    void Schedule();
    /// The line monitor the scheduling pass asks (none: the line is not looked at).
    void SetModemStatus(const IModemStatus* status) { modem = status; }

    /// Creates a task from a snapshot; its number, or -1.
    int32_t AddTask(DmTaskInfo& info);
    /// Starts the task at once, outside the limits (not when it is running); false when
    /// its worker could not be started.
    bool RunTask(int32_t id, bool reset);
    void StopTask(int32_t id);
    bool DeleteTask(int32_t id);
    std::shared_ptr<CDmTask> FindTask(int32_t id) { return queue.Find(id); }
    std::shared_ptr<CDmTask> GetTask(int index) { return queue.At(index); }
    int Count() { return queue.Count(); }
    /// True when a task other than `id` has this URL (compared without case).
    bool IsUrlQueued(int32_t id, const std::string& url);
    bool IsLocalFileTaken(int32_t id, const std::string& directory, const std::string& name);
    /// A free name in the directory: `name` itself, or with "_N" added before the extension
    /// when `rename` allows.
    bool MakeUniqueLocalFile(int32_t id, const std::string& directory, std::string& name,
                             bool rename);
    /// Saves every task, stops its run and waits for its worker (at most 1000 ms each).
    void Shutdown();
    /// True while any task is waiting or running.
    bool HasPendingWork();

    std::string GetError() const { return lastErrorText; }
    /// One line per task record that could not be loaded at Init.
    const std::vector<std::string>& GetLoadProblems() const { return loadProblems; }

  private:
    bool LoadTasks();
    std::string TasksPath() const { return registryPath + "\\Tasks\\"; }

    platform::HWND window = 0;
    std::string registryPath;
    CDmQueue queue;
    std::string lastErrorText;
    std::vector<std::string> loadProblems;
    bool enabled = true;
    const IModemStatus* modem = nullptr;
};
