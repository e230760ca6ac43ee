#pragma once

#include "app/stop_watch.h"
#include "download/task/dm_log.h"
#include "download/task/dm_task_info.h"
#include "download/task/dm_task_url.h"
#include "download/zip/zip_file_info.h"
#include "platform/base/types.h"
#include "platform/kernel/thread.h"
#include "platform/registry/registry.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class CDmClaim;
class CPasswordProtector;
class CDmLoader;
class CDmLocalFile;

/// Message 3124: task snapshot (wParam 1, lParam a heap DmTaskInfo the receiver frees),
/// log change (2), list reloaded (3, posted by the manager), task finished (4, lParam Id).
inline constexpr platform::UINT WM_DM_NOTIFY = platform::WM_USER + 2100;
namespace dm_notify {
inline constexpr platform::WPARAM kSnapshot = 1;
inline constexpr platform::WPARAM kLogChanged = 2;
inline constexpr platform::WPARAM kListReloaded = 3;
inline constexpr platform::WPARAM kFinished = 4;
} // namespace dm_notify

/// One file the download manager fetches: its URL, where the result goes, when it may run,
/// how it logs in, its counters and outcome. Shared between the user-interface thread and
/// the worker thread of its run; the worker keeps the task alive until it returns.
class CDmTask : public std::enable_shared_from_this<CDmTask> {
  public:
    CDmTask();
    ~CDmTask();
    CDmTask(const CDmTask&) = delete;
    CDmTask& operator=(const CDmTask&) = delete;

    /// Defaults from the options; for a non-zero id the log file is opened.
    void Init(int32_t id, platform::HWND window, const std::string& tasksKeyPath);
    /// Reads the record of the key named `keyName`; false with LastErrorText when the key
    /// cannot be opened, a required value is missing or a value is unreadable. A list being
    /// loaded passes one `protector` for all its tasks.
    /// With `tasksKey` (the open key of all tasks), the record is opened relative to it
    /// rather than by its whole path.
    bool Load(const std::string& keyName, CPasswordProtector* protector = nullptr,
              platform::HKEY tasksKey = 0);
    /// Writes the record in one transaction, with the list's change count raised; refused
    /// (false) while another process holds the task, or when another process saved it
    /// after this copy was read.
    bool Save();
    bool SaveAttemptInfo();

    // Sharing with other processes of the home (the claim is the task's lock file).
    /// Takes the task's claim for this process; false when another run holds it.
    bool Claim();
    void ReleaseClaim();
    bool IsClaimedHere();
    /// Reads the record again when another process saved it since this copy was read;
    /// false when the record is gone.
    bool Refresh();
    /// The change count of the last save this copy knows of.
    uint32_t GetRevision();
    /// Registry path of the key that holds "Tasks" ("Download Manager").
    std::string ManagerKeyPath() const;

    void TakeSnapshot(DmTaskInfo& info);
    enum class Notify { Yes, No };
    /// Takes the editable fields, then saves and (unless told not to) posts a snapshot.
    void ApplySnapshot(const DmTaskInfo& info, Notify notify = Notify::Yes);
    /// Posts the task's snapshot to its window (none: nothing happens).
    void TakeAndPostSnapshot() { PostSnapshot(); }

    // Accessors (copies made under the lock).
    int32_t GetId() const { return id; }
    int32_t GetStatus() const { return status.load(); }
    void SetStatus(int32_t value);
    std::string GetUrl();
    void SetUrl(const std::string& url);
    std::string GetLocalDir();
    void SetLocalDir(const std::string& dir);
    std::string GetLocalFile();
    void SetLocalFile(const std::string& name);
    std::string GetUser();
    void SetUser(const std::string& user);
    std::string GetPassword();
    void SetPassword(const std::string& password);
    std::time_t GetTimeToRun();
    void SetTimeToRun(std::time_t time);
    std::time_t GetRemoteFileTime();
    std::string GetLastErrorText();
    int32_t GetAttempt();
    int64_t GetLocalSize();
    int64_t GetRemoteSize();
    void SetRetryCount(uint32_t count);
    void SetRecoverySeconds(uint32_t seconds);
    void SetRunMode(int32_t mode);
    void SetGoal(int32_t goal);
    void SetAnonymous(bool on);
    void SetInformUser(bool on);
    void SetChooseBestSite(bool on);
    /// Clears the best-site flag and stores it at once, so that the test runs once.
    void ClearChooseBestSite();
    bool GetChooseBestSite();

    /// The members of the remote archive, each with its chosen flag (empty until the
    /// header has been loaded).
    void GetZipMembers(CZipFileInfoArray& members);
    /// Replaces the member list (the chosen flags are what counts) and sets the goal to
    /// "Load selected ZIP files"; a changed choice empties the data file.
    void SetZipMembers(const CZipFileInfoArray& members);
    /// Reads the task's "zh" file into `members` (chosen as the task has them); false with
    /// the reason in `problem` when the header is missing or cannot be used.
    bool ReadZipHeader(CZipFileInfoArray& members, std::string& problem);

    /// The alternative URLs, with the task's own URL added when it is not listed yet.
    CDmTaskUrlArray GetAlternativeUrls();
    /// Replaces the alternative URLs by a copy of `urls`; a non-empty `defaultUrl` becomes
    /// the task's URL.
    void SetAlternativeUrls(const CDmTaskUrlArray& urls, const std::string& defaultUrl);
    /// The full path of the result file; fills in the download directory and a safe name
    /// first when no name is set yet, and the download directory when no folder is.
    std::string GetResultPath();
    /// Path of one of the task's data files ("dat", "zh", "log").
    std::string GetDataPath(const char* extension) const;

    /// Stores the URL and splits it into server, port and path; false for a URL that does
    /// not parse or a service other than HTTP, HTTPS and FTP.
    bool ParseUrl(const std::string& url);
    /// The server key of the scheduler's per-server limit.
    std::string GetServerKey();

    void ResetAttempts();
    /// A failed run: counts the attempt; true when another run is allowed.
    bool RegisterFailure();
    bool IsReadyToRun();
    void UpdateSpeed();

    /// Starts the run in a worker thread, which holds the task's claim until the run ends
    /// (taken here when the caller did not); `reset` clears an earlier stop request. False
    /// when another process holds the claim or the thread cannot start.
    bool Start(bool reset);
    /// Asks the run to stop (the shutdown flag keeps the status for the next start).
    void Stop(bool shutdown);
    /// Waiting again, with attempts and stop request cleared (not while Waiting, Running or
    /// Completed).
    void Resume();
    /// Stops the worker: 1000 ms to end, then ended by force.
    void EndWorker();
    bool IsWorkerRunning();
    /// Forgets the thread of a run that has ended, so that its stack is given back.
    void ReapWorker();
    void EraseReceived();
    /// Removes the registry record and the data files.
    bool Delete();
    /// Saves and stops posting notifications (program shutdown).
    void Detach();

    void LogInfo(const char* text, const std::string& detail = {}, const std::string& extra = {});
    void LogError(const char* text, const std::string& detail = {}, const std::string& extra = {});
    void LogNote(const std::string& text);
    void LogTraffic(int direction, const std::string& text);

    bool IsStopRequested() const { return stopRequest.load() > 0; }
    /// The result of the last run (dm::RunResult), for tests and the terminal tool.
    int32_t GetLastRunResult() const { return lastRunResult.load(); }

  private:
    friend class CDmTaskRun;
    friend class CDmZipRun;
    friend class CDmBestSite;

    std::string KeyPath() const;
    void PostNotify(platform::WPARAM wParam, platform::LPARAM lParam);
    void PostSnapshot();
    bool StoreError(const std::string& text);
    /// False (with the reason) when this process may not write the record now.
    bool MayWriteRecord();
    bool LoadValues(class CLibRegistry& key, CPasswordProtector& protector);
    void LoadLists(class CLibRegistry& key);
    /// Rebuilds the member list from the "zh" file and marks the stored names.
    void LoadZipMembers();
    void Validate();
    /// After a failed run of a task with mirrors: the next run tests them again.
    void FallBackToMirrors();
    /// The worker's procedure: one run, then the end-of-run bookkeeping.
    int32_t Run();

    int32_t id = 0;
    std::atomic<int32_t> status{0};
    int32_t runMode = 0;
    int32_t goal = 0;
    uint64_t receivedThisRun = 0;
    uint32_t currentSpeed = 0;
    uint32_t averageSpeed = 0;
    uint32_t attempt = 0;
    int64_t localSize = 0;
    int64_t remoteSize = 0;
    int64_t targetSize = 0;
    uint32_t retryCount = 0;
    uint32_t recoverySeconds = 0;
    std::time_t remoteFileTime = 0;
    std::time_t timeToRun = 0;
    std::time_t runStartTime = 0;
    std::string url;
    std::string objectPath;
    std::string localDir;
    std::string localFile;
    std::string user;
    std::string password;
    /// The stored password as it was read when the key could not open it: saved back
    /// unchanged until the user gives a new password, so the secret is never lost.
    std::string sealedPassword;
    std::string serverName;
    uint16_t serverPort = 0;
    CStopWatch runWatch;
    /// The chosen member names as stored; the member list, when the header is at hand,
    /// carries the same choice.
    std::vector<std::string> zipSelected;
    CZipFileInfoArray zipMembers;
    CDmTaskUrlArray alternativeUrls;
    /// The URL of a run that failed while mirrors are listed: the next run tests the
    /// others and passes this one over once.
    std::string lastFailedUrl;
    bool anonymous = true;
    bool chooseBestSite = false;
    bool informUser = false;
    std::atomic<platform::HWND> window{0};
    std::string tasksKeyPath;
    std::shared_ptr<platform::Thread> worker;
    std::shared_ptr<CDmLoader> loader;
    mutable platform::CriticalSection lock;
    CDmLog log;
    std::atomic<int32_t> stopRequest{0};
    bool isFtp = false;
    bool isHttps = false;
    std::string lastErrorText;
    int32_t lastErrorCode = 0;
    std::time_t lastFailureTime = 0;
    int32_t statusAfterStop = 6;
    uint32_t lastSnapshotTick = 0;
    std::atomic<int32_t> lastRunResult{0};
    /// The change count of the record as this copy last read or wrote it.
    uint32_t revision = 0;
    std::unique_ptr<CDmClaim> claim;
};
