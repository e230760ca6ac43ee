#include "download/download_mgr.h"

#include "app/lib_registry.h"
#include "app/options.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "platform/kernel/file.h"
#include "platform/window/window.h"
#include "prefetch/modem_status.h"

#include <map>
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

} // namespace

CDownloadMgr::~CDownloadMgr() = default;

bool CDownloadMgr::Init(platform::HWND notifyWindow, const std::string& path) {
    window = notifyWindow;
    registryPath = path;
    CLibRegistry main;
    int32_t lastId = 0;
    if (main.OpenRead(platform::HKEY_CURRENT_USER, registryPath + "\\Main") &&
        main.ReadNumber("Last ID", lastId))
        queue.SetCounter(lastId);
    const bool loaded = LoadTasks();
    if (window != 0)
        platform::PostMessage(window, WM_DM_NOTIFY, dm_notify::kListReloaded, 0);
    return loaded;
}

bool CDownloadMgr::LoadTasks() {
    CLibRegistry tasks;
    std::vector<std::string> names;
    if (!tasks.OpenRead(platform::HKEY_CURRENT_USER, TasksPath())) {
        if (tasks.GetErrorCode() == platform::ERROR_FILE_NOT_FOUND)
            return true; // no task was ever made
        lastErrorText = tasks.GetErrorText();
        return false;
    }
    if (!tasks.EnumSubKeys(names)) {
        lastErrorText = tasks.GetErrorText();
        return false;
    }
    for (const std::string& name : names) {
        auto task = std::make_shared<CDmTask>();
        task->Init(0, window, TasksPath());
        if (!task->Load(name)) {
            loadProblems.push_back("Task " + name + ": " + task->GetLastErrorText());
            continue;
        }
        if (queue.Find(task->GetId())) {
            loadProblems.push_back("Task " + name + ": the number " +
                                   std::to_string(task->GetId()) + " is taken by another task");
            continue;
        }
        queue.Add(task);
    }
    return true;
}

bool CDownloadMgr::SaveLastId() {
    CLibRegistry main;
    if (!main.Open(platform::HKEY_CURRENT_USER, registryPath + "\\Main", true, false) ||
        !main.WriteNumber("Last ID", queue.GetCounter())) {
        lastErrorText = main.GetErrorText();
        return false;
    }
    return true;
}

void CDownloadMgr::Schedule() {
    if (!enabled)
        return;
    const COptions& options = TheOptions();
    if (modem && options.modemCheckingEnabled && !modem->IsConnected())
        return;
    if (modem && modem->IsConnected() && options.useLoadOptimizer &&
        modem->RecentLoad() > kBusyLinePercent)
        return;
    const auto tasks = queue.Snapshot();
    std::map<std::string, int> perServer;
    int running = 0;
    for (const auto& task : tasks) {
        if (task->GetStatus() != dm::kRunning)
            continue;
        ++running;
        task->UpdateSpeed();
        std::string key = task->GetServerKey();
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ++perServer[key];
    }
    if (running >= options.dmMaxTasks)
        return;
    for (const auto& task : tasks) {
        if (!task->IsReadyToRun())
            continue;
        std::string key = task->GetServerKey();
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (perServer[key] >= options.dmMaxTasksPerServer)
            continue;
        if (task->IsWorkerRunning())
            continue; // the last run is still winding down
        if (task->Start(false))
            return;
    }
}

int32_t CDownloadMgr::AddTask(DmTaskInfo& info) {
    auto task = std::make_shared<CDmTask>();
    const int32_t id = queue.NextId();
    task->Init(id, window, TasksPath());
    queue.Add(task);
    task->ApplySnapshot(info);
    task->SetStatus(TheOptions().dmMarkNewTaskStopped ? dm::kStopped : dm::kWaiting);
    task->TakeSnapshot(info);
    if (!task->Save()) {
        lastErrorText = task->GetLastErrorText();
        queue.Remove(id);
        return -1;
    }
    return id;
}

bool CDownloadMgr::RunTask(int32_t id, bool reset) {
    auto task = queue.Find(id);
    if (!task || task->GetStatus() == dm::kRunning)
        return true;
    if (reset)
        task->ResetAttempts();
    return task->Start(reset);
}

void CDownloadMgr::StopTask(int32_t id) {
    if (auto task = queue.Find(id))
        task->Stop(false);
}

bool CDownloadMgr::DeleteTask(int32_t id) {
    auto task = queue.Remove(id);
    if (!task)
        return false;
    if (!task->Delete()) {
        lastErrorText = task->GetLastErrorText();
        return false;
    }
    return true;
}

bool CDownloadMgr::IsUrlQueued(int32_t id, const std::string& url) {
    for (const auto& task : queue.Snapshot()) {
        if (task->GetId() != id && SameText(task->GetUrl(), url))
            return true;
    }
    return false;
}

bool CDownloadMgr::IsLocalFileTaken(int32_t id, const std::string& directory,
                                    const std::string& name) {
    const std::string path = JoinPath(directory, name);
    if (platform::FileExists(path) || platform::DirectoryExists(path))
        return true;
    for (const auto& task : queue.Snapshot()) {
        if (task->GetId() != id && SameText(task->GetLocalDir(), directory) &&
            SameText(task->GetLocalFile(), name))
            return true;
    }
    return false;
}

bool CDownloadMgr::MakeUniqueLocalFile(int32_t id, const std::string& directory, std::string& name,
                                       bool rename) {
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
    for (long i = 1; i <= 100; ++i) {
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
    const auto tasks = queue.Snapshot();
    for (const auto& task : tasks)
        task->Detach();
    for (const auto& task : tasks)
        task->Stop(true);
    for (const auto& task : tasks)
        task->EndWorker();
}

bool CDownloadMgr::HasPendingWork() {
    for (const auto& task : queue.Snapshot()) {
        const int32_t status = task->GetStatus();
        if (status == dm::kWaiting || status == dm::kRunning || task->IsWorkerRunning())
            return true;
    }
    return false;
}
