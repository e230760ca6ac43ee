/*
 * Maintains two registry lookups, from URL and from result path to task number, plus a counter
 * that tells other processes something changed. AddEntries() only appends to the caller's batch,
 * leaving the writing and the counter to the caller, while RemoveEntries() writes both at once.
 * The finders treat a hit as a hint and confirm it in the task's record, so a stale entry gives 0
 * rather than the wrong task.
 */
#include "download/task/dm_index.h"

#include "app/lib_registry.h"
#include "platform/base/text.h"

#include <cstdio>
#include <cstring>

namespace dm_index {
namespace {

/// Value names longer than this cannot be stored; such a URL is simply not indexed.
constexpr size_t kMaxName = 16383;

platform::RegBatchValue Number(const std::string& name, uint32_t value) {
    std::string data(sizeof value, '\0');
    std::memcpy(data.data(), &value, sizeof value);
    return {name, platform::REG_DWORD, data};
}

std::string TaskKey(const std::string& managerPath, int32_t id) {
    char name[16];
    // Pads the number to eight digits, so task 42 is found under "\Tasks\00000042".
    std::snprintf(name, sizeof name, "%08d", id);
    return managerPath + "\\Tasks\\" + name;
}

int32_t Lookup(const std::string& managerPath, const char* index, const std::string& name) {
    CLibRegistry key;
    int32_t id = 0;
    // An unusable name, a missing key and a missing value all end as 0, which callers read as no
    // task.
    if (name.empty() || name.size() > kMaxName ||
        !key.OpenRead(platform::HKEY_CURRENT_USER, managerPath + "\\" + index) ||
        !key.ReadNumber(name, id))
        return 0;
    return id;
}

void Forget(const std::string& managerPath, const char* index, const std::string& name,
            int32_t id) {
    // Two tasks can share a URL or path, and the later one overwrites the entry. If task 5 is
    // removed after task 9 took the name, the entry must stay with 9.
    if (Lookup(managerPath, index, name) != id)
        return; // another task's entry by now
    CLibRegistry key;
    if (key.Open(platform::HKEY_CURRENT_USER, managerPath + "\\" + index, false, false))
        key.DeleteValue(name);
}

} // namespace

std::string FileName(const std::string& directory, const std::string& name) {
    // "/a" and "/a/" with "b" both give "/a/b", so the index and the lookup agree on one spelling.
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

uint32_t ReadChanges(const std::string& managerPath) {
    CLibRegistry key;
    uint32_t changes = 0;
    if (key.OpenRead(platform::HKEY_CURRENT_USER, managerPath + "\\Main"))
        key.ReadNumber(kChanges, changes);
    return changes;
}

uint32_t NextChange(const std::string& managerPath) {
    // The count wraps from 0xFFFFFFFF to 0, which is then skipped. Reading and storing are
    // separate steps: outside a transaction two processes could both read 7 and both store 8,
    // losing one change.
    uint32_t next = ReadChanges(managerPath) + 1;
    return next == 0 ? 1 : next; // 0 stands for "never read"
}

void AddEntries(const std::string& managerPath, int32_t id, const std::string& url,
                const std::string& file, std::vector<platform::RegBatchKey>& batch) {
    platform::RegBatchKey urls{platform::HKEY_CURRENT_USER, managerPath + "\\URLs", {}};
    // An empty or overlong name adds no value, but its key still joins the batch.
    if (!url.empty() && url.size() <= kMaxName)
        urls.values.push_back(Number(url, static_cast<uint32_t>(id)));
    platform::RegBatchKey files{platform::HKEY_CURRENT_USER, managerPath + "\\Files", {}};
    if (!file.empty() && file.size() <= kMaxName)
        files.values.push_back(Number(file, static_cast<uint32_t>(id)));
    batch.push_back(urls);
    batch.push_back(files);
}

void RemoveEntries(const std::string& managerPath, int32_t id, const std::string& url,
                   const std::string& file) {
    Forget(managerPath, "URLs", url, id);
    Forget(managerPath, "Files", file, id);
    CLibRegistry main;
    if (main.Open(platform::HKEY_CURRENT_USER, managerPath + "\\Main", true, false))
        main.WriteNumber(kChanges, NextChange(managerPath));
}

int32_t FindUrl(const std::string& managerPath, const std::string& url) {
    const int32_t id = Lookup(managerPath, "URLs", url);
    CLibRegistry task;
    std::string stored;
    // The stored URL is compared again because the entry may outlast a change to the record.
    if (id <= 0 || !task.OpenRead(platform::HKEY_CURRENT_USER, TaskKey(managerPath, id)) ||
        !task.ReadText("URL", stored) || !platform::EqualsNoCase(stored, url))
        return 0;
    return id;
}

int32_t FindFile(const std::string& managerPath, const std::string& directory,
                 const std::string& name) {
    const int32_t id = Lookup(managerPath, "Files", FileName(directory, name));
    CLibRegistry task;
    std::string dir, file;
    // Both sides go through FileName(), so a trailing '/' in either directory makes no difference.
    if (id <= 0 || !task.OpenRead(platform::HKEY_CURRENT_USER, TaskKey(managerPath, id)) ||
        !task.ReadText("LocalDir", dir) || !task.ReadText("LocalFile", file) ||
        !platform::EqualsNoCase(FileName(dir, file), FileName(directory, name)))
        return 0;
    return id;
}

} // namespace dm_index
