#include "platform/registry/registry_handles.h"

#include "platform/base/error.h"
#include "platform/registry/perf_roots.h"
#include "platform/registry/registry_db.h"

namespace platform::registry {
namespace {

bool RootRef(HKEY key, KeyRef& ref) {
    switch (key) {
    case HKEY_CURRENT_USER:
        ref = {kCurrentUserId, false, "HKCU"};
        return true;
    case HKEY_LOCAL_MACHINE:
        ref = {kLocalMachineId, false, "HKLM"};
        return true;
    case HKEY_USERS:
        ref = {kUsersId, false, "HKU"};
        return true;
    case HKEY_CLASSES_ROOT:
        ref = {kClassesId, false, "HKLM\\Software\\Classes"};
        return true;
    case HKEY_PERFORMANCE_DATA:
        ref = {kPerformanceDataId, true, "HKPD"};
        return true;
    case HKEY_DYN_DATA:
        ref = {kDynDataId, true, "HKDD"};
        return true;
    default:
        return false;
    }
}

// Handles count up from 1 and stay below the predefined roots.
constexpr HKEY kLastHandle = 0x7FFFFFFF;

} // namespace

CRegistryHandles& CRegistryHandles::Instance() {
    static CRegistryHandles* handles = new CRegistryHandles; // used until the process ends
    return *handles;
}

DWORD CRegistryHandles::Resolve(HKEY key, KeyRef& ref) {
    if (RootRef(key, ref))
        return ERROR_SUCCESS;
    Shard& shard = ShardOf(key);
    std::lock_guard guard(shard.lock);
    auto found = shard.open.find(key);
    if (found == shard.open.end())
        return ERROR_INVALID_HANDLE;
    ref = found->second;
    return ERROR_SUCCESS;
}

HKEY CRegistryHandles::Add(KeyRef ref) {
    for (;;) {
        // 1 to kLastHandle, then round again, passing over handles still open.
        HKEY key = next_.fetch_add(1, std::memory_order_relaxed) % kLastHandle + 1;
        Shard& shard = ShardOf(key);
        std::lock_guard guard(shard.lock);
        if (shard.open.emplace(key, ref).second)
            return key;
    }
}

DWORD CRegistryHandles::Close(HKEY key) {
    KeyRef root;
    if (RootRef(key, root))
        return ERROR_SUCCESS;
    Shard& shard = ShardOf(key);
    std::lock_guard guard(shard.lock);
    return shard.open.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace platform::registry
