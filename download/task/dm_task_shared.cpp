// The task among several processes of one home: its claim, and reading it again when
// another process saved it.
#include "download/task/dm_task.h"

#include "app/lib_registry.h"
#include "download/task/dm_claim.h"

bool CDmTask::Claim() {
    platform::Lock guard(lock);
    // The claim object is made by the first call and kept after ReleaseClaim, so a task can be
    // claimed again.
    if (!claim)
        claim = std::make_unique<CDmClaim>();
    return claim->TryTake(id);
}

void CDmTask::ReleaseClaim() {
    platform::Lock guard(lock);
    if (claim)
        claim->Release();
}

bool CDmTask::IsClaimedHere() {
    platform::Lock guard(lock);
    return claim && claim->IsHeld();
}

uint32_t CDmTask::GetRevision() {
    platform::Lock guard(lock);
    return revision;
}

std::string CDmTask::ManagerKeyPath() const {
    // With tasksKeyPath "A\B\Tasks\" the closing backslash goes first, then the last component,
    // which leaves "A\B". A path of one component gives an empty string.
    std::string path = tasksKeyPath;
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool CDmTask::Refresh() {
    char name[16];
    std::snprintf(name, sizeof name, "%08d", id);
    CLibRegistry key;
    // False means that the record is gone. Any other open error returns true and leaves the task
    // in memory as it was.
    if (!key.OpenRead(platform::HKEY_CURRENT_USER, tasksKeyPath + name))
        return key.GetErrorCode() != platform::ERROR_FILE_NOT_FOUND;
    uint32_t stored = 0;
    key.ReadNumber("Revision", stored);
    if (stored == GetRevision())
        return true;
    return Load(name);
}
