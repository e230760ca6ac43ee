// The manager among the other processes of the home: what they added, changed or removed
// is taken in, and what they ask of a task that runs here is done.
#include "download/download_mgr.h"

#include "app/lib_registry.h"
#include "download/task/dm_claim.h"
#include "download/task/dm_index.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "platform/base/clock.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <strings.h>

namespace {

bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

std::string CDownloadMgr::TaskKeyPath(int32_t id) const {
    // Pads to eight digits, so task 42 has the key "00000042"; even a negative ten-digit number
    // fits the 16 bytes.
    char name[16];
    std::snprintf(name, sizeof name, "%08d", id);
    return TasksPath() + name;
}

void CDownloadMgr::SyncWithStore(bool now) {
    const uint32_t tick = platform::TickCount();
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it
    // gives 32. The first call passes because `synced` is still false.
    if (!now && synced && tick - lastSync < kSyncPeriodMs)
        return;
    synced = true;
    lastSync = tick;
    // Runs before the counts are compared, since a process that died may have left no new count to
    // announce it.
    RecoverOrphans();
    const uint32_t changes = dm_index::ReadChanges(registryPath);
    if (changes == seenChanges)
        return;
    // Noted before the records are read: a change stored during the read raises the count again,
    // and the next pass picks it up.
    seenChanges = changes;
    TakeInRecords();
}

void CDownloadMgr::RecoverOrphans() {
    for (const auto& task : queue.Snapshot()) {
        // The local checks come first, so the claim is looked up only for a task that shows as
        // running but is not run here.
        if (task->GetStatus() != dm::kRunning || task->IsWorkerRunning() ||
            task->IsClaimedHere() || CDmClaim::IsTaken(task->GetId()))
            continue;
        // Its process ended: the record says how far it got, and the task waits again.
        if (!task->Refresh())
            continue;
        // Refresh may have brought in another status, such as a stop stored before the process
        // ended; only a task still recorded as running goes back to waiting.
        if (task->GetStatus() == dm::kRunning)
            task->SetStatus(dm::kWaiting);
    }
}

void CDownloadMgr::TakeInRecords() {
    std::vector<std::string> names;
    std::vector<std::shared_ptr<CDmTask>> held;
    bool listChanged = false;
    {
        // Keeps the key names and the records read below in one consistent state; the block ends
        // it before ServeRequests starts writing.
        platform::RegTransaction tx(platform::RegAccess::Read);
        CLibRegistry tasks;
        if (!tasks.OpenRead(platform::HKEY_CURRENT_USER, TasksPath()) ||
            !tasks.EnumSubKeys(names))
            return;
        std::set<int32_t> present;
        for (const std::string& name : names) {
            // Base 10 is spelled out because of the leading zeros: base 0 would read "00000042" as
            // octal, 34.
            const auto id = static_cast<int32_t>(std::strtol(name.c_str(), nullptr, 10));
            // Noted before the load is tried, so a record that cannot be read does not count as
            // deleted in the loop below.
            present.insert(id);
            auto task = queue.Find(id);
            if (!task) {
                task = std::make_shared<CDmTask>();
                task->Init(0, window, TasksPath());
                if (task->Load(name) && !queue.Find(task->GetId())) {
                    queue.Add(task);
                    task->TakeAndPostSnapshot();
                }
                continue;
            }
            // A task held here is not refreshed from its record; it is only set aside for
            // ServeRequests.
            if (task->IsClaimedHere() || task->IsWorkerRunning()) {
                held.push_back(task);
                continue;
            }
            const uint32_t before = task->GetRevision();
            if (task->Refresh() && task->GetRevision() != before)
                task->TakeAndPostSnapshot();
        }
        for (const auto& task : queue.Snapshot()) {
            if (present.count(task->GetId()) == 0 && !task->IsClaimedHere() &&
                !task->IsWorkerRunning()) {
                queue.Remove(task->GetId()); // deleted by another process, files and all
                listChanged = true;
            }
        }
    }
    ServeRequests(held);
    if (listChanged && window != 0)
        platform::PostMessage(window, WM_DM_NOTIFY, dm_notify::kListReloaded, 0);
}

void CDownloadMgr::ServeRequests(const std::vector<std::shared_ptr<CDmTask>>& held) {
    for (const auto& task : held) {
        CLibRegistry key;
        std::string request;
        if (!key.Open(platform::HKEY_CURRENT_USER, TaskKeyPath(task->GetId()), false,
                      false) ||
            !key.ReadText(kRequestValue, request))
            continue;
        // Removed before it is acted on, so that the next pass does not repeat it; a text that is
        // neither request is dropped as well.
        key.DeleteValue(kRequestValue);
        if (SameText(request, kRequestStop))
            task->Stop(false);
        else if (SameText(request, kRequestRemove))
            DeleteTask(task->GetId());
    }
}

bool CDownloadMgr::AskOwner(int32_t id, const char* request) {
    platform::RegTransaction tx(platform::RegAccess::All);
    CLibRegistry key, main;
    if (!key.Open(platform::HKEY_CURRENT_USER, TaskKeyPath(id), false, false) ||
        !key.WriteText(kRequestValue, request)) {
        lastErrorText = key.GetErrorText();
        return false;
    }
    // The new change count is committed together with the request: the owner's SyncWithStore reads
    // records only when the count has moved, so a request alone could lie unnoticed.
    if (!main.Open(platform::HKEY_CURRENT_USER, registryPath + "\\Main", true, false) ||
        !main.WriteNumber(dm_index::kChanges, dm_index::NextChange(registryPath)) ||
        tx.Commit() != platform::ERROR_SUCCESS) {
        lastErrorText = main.GetErrorText();
        return false;
    }
    return true;
}
