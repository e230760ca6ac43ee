#include "download/download_mgr.h"

#include "app/lib_registry.h"
#include "app/options.h"
#include "app/password_protector.h"
#include "download/task/dm_claim.h"
#include "download/task/dm_index.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "platform/base/clock.h"
#include "platform/kernel/file.h"
#include "platform/kernel/thread.h"
#include "platform/window/window.h"
#include "prefetch/modem_status.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <set>
#include <strings.h>

namespace {

/// Above this recent load (percent) the line is busy and no task starts.
constexpr int kBusyLinePercent = 80;

bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string JoinPath(std::string directory, const std::string& name) {
    if (directory.size() > 2 && directory.back() != '/')
        directory += '/';
    return directory + name;
}

/// Tasks loaded per read transaction: the list is read in a few long steps, not in one
/// lock per value.
constexpr size_t kLoadGroup = 256;
/// Numbers tried past the counter when records hold numbers the counter never gave out.
constexpr int kNumberProbes = 1000;

std::string LowerKey(std::string key) {
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

CDownloadMgr::~CDownloadMgr() {
    if (background)
        background->Wait(platform::INFINITE);
}

void CDownloadMgr::StartLoad(platform::HWND notifyWindow, const std::string& path) {
    window = notifyWindow;
    registryPath = path;
    CLibRegistry main;
    int32_t lastId = 0;
    if (main.OpenRead(platform::HKEY_CURRENT_USER, registryPath + "\\Main") &&
        main.ReadNumber("Last ID", lastId))
        queue.SetCounter(lastId);
    // Read before the list, so that a change made while it loads is looked at again.
    seenChanges = dm_index::ReadChanges(registryPath);
    synced = true;
    lastSync = platform::TickCount();
    reportTaken = false;
}

bool CDownloadMgr::Init(platform::HWND notifyWindow, const std::string& path) {
    StartLoad(notifyWindow, path);
    const bool loaded = LoadTasks();
    if (window != 0)
        platform::PostMessage(window, WM_DM_NOTIFY, dm_notify::kListReloaded, 0);
    return loaded;
}

bool CDownloadMgr::InitInBackground(platform::HWND notifyWindow, const std::string& path) {
    StartLoad(notifyWindow, path);
    auto list = std::make_shared<LoadedList>();
    auto thread = std::make_unique<platform::Thread>();
    // The list is shared with the thread, which may outlive nothing but its own read.
    if (!thread->Create([this, list] {
            ReadTasks(*list);
            return platform::DWORD{0};
        })) {
        lastErrorText = platform::ErrorText(platform::GetLastError());
        return false;
    }
    pending = std::move(list);
    background = std::move(thread);
    return true;
}

void CDownloadMgr::FinishLoading() {
    if (!background)
        return;
    background->Wait(platform::INFINITE);
    background.reset();
    std::shared_ptr<LoadedList> list = std::move(pending);
    TakeIn(*list);
    if (!list->ok)
        lastErrorText = list->error;
    if (window != 0)
        platform::PostMessage(window, WM_DM_NOTIFY, dm_notify::kListReloaded, 0);
    // The read left its scratch memory free in the worker's own heap, which the heap keeps
    // for a thread that is gone: give it back.
    malloc_trim(0);
}

bool CDownloadMgr::TakeLoadReport(std::string& error, std::vector<std::string>& problems) {
    if (reportTaken || background)
        return false;
    reportTaken = true;
    error = loadError;
    problems = loadProblems;
    return true;
}

void CDownloadMgr::Attach(platform::HWND notifyWindow, const std::string& path) {
    window = notifyWindow;
    registryPath = path;
    attached = true;
}

std::vector<std::shared_ptr<CDmTask>> CDownloadMgr::LoadedTasks() {
    if (attached)
        return {}; // every task this manager added is in the lookup keys
    return queue.Snapshot();
}

bool CDownloadMgr::LoadTasks() {
    LoadedList list;
    ReadTasks(list);
    TakeIn(list);
    if (!list.ok)
        lastErrorText = list.error;
    return list.ok;
}

void CDownloadMgr::ReadTasks(LoadedList& list) const {
    CLibRegistry tasks;
    std::vector<std::string> names;
    if (!tasks.OpenRead(platform::HKEY_CURRENT_USER, TasksPath())) {
        if (tasks.GetErrorCode() != platform::ERROR_FILE_NOT_FOUND) // else no task was ever made
            list = {{}, {}, false, tasks.GetErrorText()};
        return;
    }
    if (!tasks.EnumSubKeys(names)) {
        list = {{}, {}, false, tasks.GetErrorText()};
        return;
    }
    CPasswordProtector protector;
    protector.KeepKeyOnceRead();
    std::set<int32_t> seen;
    for (size_t first = 0; first < names.size(); first += kLoadGroup) {
        platform::RegTransaction group(platform::RegAccess::Read);
        for (size_t i = first; i < names.size() && i < first + kLoadGroup; ++i) {
            const std::string& name = names[i];
            auto task = std::make_shared<CDmTask>();
            task->Init(0, window, TasksPath());
            if (!task->Load(name, &protector, tasks.GetKey())) {
                list.problems.push_back("Task " + name + ": " + task->GetLastErrorText());
                continue;
            }
            if (!seen.insert(task->GetId()).second) {
                list.problems.push_back("Task " + name + ": the number " +
                                        std::to_string(task->GetId()) +
                                        " is taken by another task");
                continue;
            }
            list.tasks.push_back(std::move(task));
        }
    }
}

void CDownloadMgr::TakeIn(LoadedList& list) {
    for (auto& task : list.tasks) {
        if (!queue.Find(task->GetId()))
            queue.Add(task);
    }
    loadProblems.insert(loadProblems.end(), list.problems.begin(), list.problems.end());
    loadError = list.ok ? std::string() : list.error;
}

bool CDownloadMgr::SaveLastId() {
    // Another process may have taken numbers since: the stored counter never goes back.
    platform::RegTransaction tx(platform::RegAccess::All);
    CLibRegistry main;
    int32_t stored = 0;
    if (!main.Open(platform::HKEY_CURRENT_USER, registryPath + "\\Main", true, false)) {
        lastErrorText = main.GetErrorText();
        return false;
    }
    main.ReadNumber("Last ID", stored);
    if (stored >= queue.GetCounter())
        return true;
    if (!main.WriteNumber("Last ID", queue.GetCounter()) ||
        tx.Commit() != platform::ERROR_SUCCESS) {
        lastErrorText = main.GetErrorText();
        return false;
    }
    return true;
}

int32_t CDownloadMgr::TakeNumber() {
    CLibRegistry main;
    int32_t stored = 0;
    if (!main.Open(platform::HKEY_CURRENT_USER, registryPath + "\\Main", true, false)) {
        lastErrorText = main.GetErrorText();
        return -1;
    }
    main.ReadNumber("Last ID", stored);
    int32_t id = std::max(stored, queue.GetCounter()) + 1;
    CLibRegistry probe;
    for (int i = 0;
         i < kNumberProbes && probe.OpenRead(platform::HKEY_CURRENT_USER, TaskKeyPath(id));
         ++i)
        ++id; // a record the counter does not know of (a counter reset by hand)
    // The counter is left one past the number, as the queue leaves it after an add.
    if (!main.WriteNumber("Last ID", id + 1)) {
        lastErrorText = main.GetErrorText();
        return -1;
    }
    queue.SetCounter(std::max(queue.GetCounter(), id + 1));
    return id;
}

void CDownloadMgr::Schedule() {
    if (background) {
        if (!background->Wait(0))
            return; // the list is still being read: nothing is known to start or show
        FinishLoading();
    }
    // What other processes did is shown even while nothing may start here.
    SyncWithStore();
    if (!enabled)
        return;
    const COptions& options = TheOptions();
    if (modem && options.modemCheckingEnabled && !modem->IsConnected())
        return;
    if (modem && modem->IsConnected() && options.useLoadOptimizer &&
        modem->RecentLoad() > kBusyLinePercent)
        return;
    ReapWorkers();
    const auto tasks = queue.Snapshot();
    std::map<std::string, int> perServer;
    int running = 0;
    for (const auto& task : tasks) {
        if (task->GetStatus() != dm::kRunning)
            continue;
        ++running;
        task->UpdateSpeed();
        ++perServer[LowerKey(task->GetServerKey())];
    }
    // As many tasks start as the limits allow: many small files must not wait a round each.
    for (const auto& task : tasks) {
        if (running >= options.dmMaxTasks)
            return;
        if (!task->IsReadyToRun())
            continue;
        const std::string key = LowerKey(task->GetServerKey());
        if (perServer[key] >= options.dmMaxTasksPerServer)
            continue;
        if (StartClaimed(task, false, true)) {
            ++running;
            ++perServer[key];
        }
    }
}

bool CDownloadMgr::StartClaimed(const std::shared_ptr<CDmTask>& task, bool reset,
                                bool scheduled) {
    if (task->IsWorkerRunning())
        return false; // the last run is still winding down
    if (!task->Claim())
        return false; // another process runs it
    // What this copy knows may be older than the claim: another process may have run the
    // task to its end, or deleted it, just before.
    if (!task->Refresh()) {
        task->ReleaseClaim();
        queue.Remove(task->GetId());
        if (window != 0)
            platform::PostMessage(window, WM_DM_NOTIFY, dm_notify::kListReloaded, 0);
        return false;
    }
    const bool may = scheduled ? task->IsReadyToRun() : task->GetStatus() != dm::kRunning;
    if (!may) {
        task->ReleaseClaim();
        return false;
    }
    if (reset)
        task->ResetAttempts();
    return task->Start(reset);
}

int32_t CDownloadMgr::AddTask(DmTaskInfo& info) {
    auto task = std::make_shared<CDmTask>();
    {
        // The number, the counter and the record are stored together: a process that adds
        // at the same time waits for this transaction and takes the next number.
        platform::RegTransaction tx(platform::RegAccess::All);
        if (tx.Error() != platform::ERROR_SUCCESS) {
            lastErrorText = platform::ErrorText(tx.Error());
            return -1;
        }
        const int32_t id = TakeNumber();
        if (id < 0)
            return -1;
        task->Init(id, window, TasksPath());
        task->ApplySnapshot(info, CDmTask::Notify::No);
        task->SetStatus(TheOptions().dmMarkNewTaskStopped ? dm::kStopped : dm::kWaiting);
        task->TakeSnapshot(info);
        if (!task->Save() || tx.Commit() != platform::ERROR_SUCCESS) {
            lastErrorText = task->GetLastErrorText();
            return -1;
        }
    }
    queue.Add(task);
    task->TakeAndPostSnapshot();
    return task->GetId();
}

bool CDownloadMgr::RunTask(int32_t id, bool reset) {
    auto task = queue.Find(id);
    if (!task || task->GetStatus() == dm::kRunning)
        return true;
    return StartClaimed(task, reset, false) || task->GetStatus() == dm::kRunning;
}

void CDownloadMgr::StopTask(int32_t id) {
    auto task = queue.Find(id);
    if (!task)
        return;
    if (!task->IsWorkerRunning() && !task->IsClaimedHere() && CDmClaim::IsTaken(id)) {
        AskOwner(id, kRequestStop);
        return;
    }
    task->Stop(false);
}

CDownloadMgr::Outcome CDownloadMgr::StopNow(int32_t id) {
    auto task = queue.Find(id);
    if (!task)
        return Outcome::NotFound;
    if (task->IsWorkerRunning()) {
        task->Stop(false);
        return Outcome::Done;
    }
    if (!task->Claim())
        return AskOwner(id, kRequestStop) ? Outcome::AskedOwner : Outcome::Failed;
    Outcome outcome = Outcome::Done;
    if (!task->Refresh()) {
        outcome = Outcome::NotFound;
    } else if (task->GetStatus() != dm::kCompleted && task->GetStatus() != dm::kStopped) {
        task->LogInfo(dm_log::kStoppedByUser);
        task->SetStatus(dm::kStopped);
        if (!task->Save())
            outcome = Outcome::Failed;
    }
    task->ReleaseClaim();
    if (outcome == Outcome::Failed)
        lastErrorText = task->GetLastErrorText();
    return outcome;
}

CDownloadMgr::Outcome CDownloadMgr::ResumeTask(int32_t id) {
    auto task = queue.Find(id);
    if (!task)
        return Outcome::NotFound;
    if (!task->Claim())
        return Outcome::Done; // it runs
    Outcome outcome = Outcome::Done;
    if (!task->Refresh()) {
        outcome = Outcome::NotFound;
    } else {
        task->Resume();
        if (!task->Save()) {
            lastErrorText = task->GetLastErrorText();
            outcome = Outcome::Failed;
        }
    }
    task->ReleaseClaim();
    return outcome;
}

CDownloadMgr::Outcome CDownloadMgr::EraseTask(int32_t id) {
    auto task = queue.Find(id);
    if (!task)
        return Outcome::NotFound;
    task->EndWorker();
    if (!task->Claim()) {
        lastErrorText = "The task is being downloaded by another process";
        return Outcome::Failed;
    }
    Outcome outcome = Outcome::Done;
    if (!task->Refresh()) {
        outcome = Outcome::NotFound;
    } else {
        task->EraseReceived();
        if (!task->Save()) {
            lastErrorText = task->GetLastErrorText();
            outcome = Outcome::Failed;
        }
    }
    task->ReleaseClaim();
    return outcome;
}

bool CDownloadMgr::DeleteTask(int32_t id) {
    auto found = queue.Find(id);
    if (!found)
        return false;
    if (!found->IsWorkerRunning() && !found->Claim()) {
        // Its files are the other process's to delete: it is asked, and the task leaves
        // this list when its record goes.
        return AskOwner(id, kRequestRemove);
    }
    auto task = queue.Remove(id);
    const bool ok = task->Delete();
    task->ReleaseClaim();
    if (!ok) {
        lastErrorText = task->GetLastErrorText();
        return false;
    }
    return true;
}

bool CDownloadMgr::IsUrlQueued(int32_t id, const std::string& url) {
    // Records of earlier versions are not in the lookup keys: a loaded list is looked
    // through as well.
    for (const auto& task : LoadedTasks()) {
        if (task->GetId() != id && SameText(task->GetUrl(), url))
            return true;
    }
    // Tasks of other processes, and all tasks when the list was never loaded here.
    const int32_t stored = dm_index::FindUrl(registryPath, url);
    return stored != 0 && stored != id;
}

bool CDownloadMgr::IsLocalFileTaken(int32_t id, const std::string& directory,
                                    const std::string& name) {
    const std::string path = JoinPath(directory, name);
    if (platform::FileExists(path) || platform::DirectoryExists(path))
        return true;
    for (const auto& task : LoadedTasks()) {
        if (task->GetId() != id && SameText(task->GetLocalDir(), directory) &&
            SameText(task->GetLocalFile(), name))
            return true;
    }
    const int32_t stored = dm_index::FindFile(registryPath, directory, name);
    return stored != 0 && stored != id;
}

bool CDownloadMgr::MakeUniqueLocalFile(int32_t id, const std::string& directory, std::string& name,
                                       bool rename, long tries) {
    if (!IsLocalFileTaken(id, directory, name))
        return true;
    if (!rename)
        return false;
    std::string base = name, extension;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    long start = 0;
    const size_t underscore = base.rfind('_');
    if (underscore != std::string::npos && underscore != 0 && underscore + 1 < base.size() &&
        base.find_first_not_of("0123456789", underscore + 1) == std::string::npos &&
        base.size() - underscore <= 10) {
        start = std::stol(base.substr(underscore + 1));
        base.erase(underscore);
    }
    for (long i = 1; i <= tries; ++i) {
        std::string candidate = base + "_" + std::to_string(start + i);
        if (dot != std::string::npos)
            candidate += "." + extension;
        if (!IsLocalFileTaken(id, directory, candidate)) {
            name = candidate;
            return true;
        }
    }
    return false;
}

void CDownloadMgr::Shutdown() {
    FinishLoading();
    const auto tasks = queue.Snapshot();
    for (const auto& task : tasks)
        task->Detach();
    for (const auto& task : tasks)
        task->Stop(true);
    for (const auto& task : tasks)
        task->EndWorker();
}

void CDownloadMgr::ReapWorkers() {
    for (const auto& task : queue.Snapshot())
        task->ReapWorker();
}

bool CDownloadMgr::HasPendingWork() {
    if (background)
        return true; // not known yet
    for (const auto& task : queue.Snapshot()) {
        const int32_t status = task->GetStatus();
        if (status == dm::kWaiting || status == dm::kRunning || task->IsWorkerRunning())
            return true;
    }
    return false;
}
