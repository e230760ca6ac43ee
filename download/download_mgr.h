#pragma once

#include "download/dm_queue.h"
#include "download/task/dm_task_info.h"
#include "platform/base/types.h"

#include <memory>
#include <string>
#include <vector>

class CDmTask;
class IModemStatus;
namespace platform {
class Thread;
}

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
    /// As Init, but the task records are read on a worker thread, so that a long list holds
    /// up no window. Until they are in, no task starts and the list here is empty (the checks
    /// of URLs and file names ask the registry); the first Schedule after the read takes
    /// them in and posts the list-reloaded notification. False when the thread cannot start.
    bool InitInBackground(platform::HWND window, const std::string& registryPath);
    /// True while the records are being read on the worker thread.
    bool IsLoading() const { return background != nullptr; }
    /// Waits for a read on the worker thread to end and takes its tasks in.
    void FinishLoading();
    /// Once the list is in: the error that stopped the load (empty when none) and the
    /// records that could not be loaded; true only the first time.
    bool TakeLoadReport(std::string& error, std::vector<std::string>& problems);
    /// Works on the stored list without loading it (a single add from a terminal): adds and
    /// the checks of names and URLs ask the registry, so they cost the same however many
    /// tasks there are.
    void Attach(platform::HWND window, const std::string& registryPath);
    bool SaveLastId();
    void Enable() { enabled = true; }
    void Disable() { enabled = false; }
    bool IsEnabled() const { return enabled; }
    /// One scheduling pass: first takes in what other processes of the home changed, then
    /// starts ready tasks while the global and per-server limits allow (tasks that another
    /// process runs count as running).
    void Schedule();
    /// Takes in the tasks that other processes added, changed or deleted since the last
    /// look (looks at most every `kSyncPeriodMs` unless `now` is set), and finds the tasks
    /// of a process that ended without finishing them.
    void SyncWithStore(bool now = false);
    static constexpr uint32_t kSyncPeriodMs = 250;
    /// The line monitor the scheduling pass asks (none: the line is not looked at).
    void SetModemStatus(const IModemStatus* status) { modem = status; }

    /// Creates a task from a snapshot; its number, or -1.
    int32_t AddTask(DmTaskInfo& info);
    /// Starts the task at once, outside the limits (not when it is running); false when
    /// its worker could not be started.
    bool RunTask(int32_t id, bool reset);
    /// Stops the task's run here, or asks the process that runs it to stop it.
    void StopTask(int32_t id);
    /// Deletes the task and its files, or asks the process that runs it to do so.
    bool DeleteTask(int32_t id);
    /// How a request on a task ended.
    enum class Outcome { Done, AskedOwner, NotFound, Failed };
    /// The task as Stopped, now, wherever it runs (the terminal's "stop"): a run elsewhere is
    /// asked to stop; a task that does not run becomes Stopped at once.
    Outcome StopNow(int32_t id);
    /// Waiting again with its attempts cleared (Created, ZIP header loaded, Error, Stopped).
    Outcome ResumeTask(int32_t id);
    /// Empties the task's received data (its run here is ended first); not while another
    /// process runs it (Failed).
    Outcome EraseTask(int32_t id);
    std::shared_ptr<CDmTask> FindTask(int32_t id) { return queue.Find(id); }
    std::shared_ptr<CDmTask> GetTask(int index) { return queue.At(index); }
    int Count() { return queue.Count(); }
    /// True when a task other than `id` has this URL (compared without case).
    bool IsUrlQueued(int32_t id, const std::string& url);
    bool IsLocalFileTaken(int32_t id, const std::string& directory, const std::string& name);
    /// A free name in the directory: `name` itself, or with "_N" added before the extension
    /// when `rename` allows, N tried up to `tries` numbers past the name's own.
    bool MakeUniqueLocalFile(int32_t id, const std::string& directory, std::string& name,
                             bool rename, long tries = 100);
    /// Saves every task, stops its run and waits for its worker (at most 1000 ms each).
    void Shutdown();
    /// Lets go of the threads of runs that have ended (each holds its stack until then).
    void ReapWorkers();
    /// True while any task is waiting or running (here or in another process).
    bool HasPendingWork();

    std::string GetError() const { return lastErrorText; }
    /// One line per task record that could not be loaded at Init.
    const std::vector<std::string>& GetLoadProblems() const { return loadProblems; }

  private:
    /// The tasks one load read, and what went wrong.
    struct LoadedList {
        std::vector<std::shared_ptr<CDmTask>> tasks;
        std::vector<std::string> problems;
        bool ok = true;
        std::string error;
    };
    bool LoadTasks();
    /// Reads every task record; touches nothing of the manager but what Init set before.
    void ReadTasks(LoadedList& list) const;
    /// Puts the tasks read into the queue (leaving out numbers it holds already: tasks
    /// added here while the list was read) and keeps the problems.
    void TakeIn(LoadedList& list);
    /// Reads "Last ID" and the change count: what a load starts from.
    void StartLoad(platform::HWND window, const std::string& registryPath);
    /// Takes a task number for a new task and stores the counter; inside the caller's write
    /// transaction, so that no other process takes the same number.
    int32_t TakeNumber();
    /// Claims the task, reads it again and starts it when it may start; false otherwise.
    bool StartClaimed(const std::shared_ptr<CDmTask>& task, bool reset, bool scheduled);
    /// Asks the process that runs the task to "stop" or "remove" it.
    bool AskOwner(int32_t id, const char* request);
    /// Carries out what another process asked of a task running here.
    void ServeRequests(const std::vector<std::shared_ptr<CDmTask>>& held);
    /// Tasks shown as running in another process whose claim is free: that process ended.
    void RecoverOrphans();
    void TakeInRecords();
    /// The tasks to look through besides the lookup keys (none when attached).
    std::vector<std::shared_ptr<CDmTask>> LoadedTasks();
    std::string TasksPath() const { return registryPath + "\\Tasks\\"; }
    std::string TaskKeyPath(int32_t id) const;

    /// What another process asks of a task that runs here: the value "Request" of its
    /// record.
    static constexpr const char* kRequestValue = "Request";
    static constexpr const char* kRequestStop = "stop";
    static constexpr const char* kRequestRemove = "remove";

    platform::HWND window = 0;
    std::string registryPath;
    CDmQueue queue;
    std::string lastErrorText;
    std::vector<std::string> loadProblems;
    std::string loadError;
    bool enabled = true;
    const IModemStatus* modem = nullptr;
    uint32_t seenChanges = 0;
    uint32_t lastSync = 0;
    bool synced = false;
    /// Attached, not loaded: the list lives in the registry only.
    bool attached = false;
    /// The read on the worker thread, and what it fills.
    std::unique_ptr<platform::Thread> background;
    std::shared_ptr<LoadedList> pending;
    bool reportTaken = true;
};
