#pragma once

#include "platform/registry/registry.h"

#include <cstdint>
#include <string>
#include <vector>

/// The values of the "Download Manager" key that every process of the home shares besides
/// the task records: the change count ("Main", "Changes"), raised by every save and
/// deletion so that other processes know when to look again, and two lookup keys, "URLs"
/// and "Files", whose value names are a task's URL and its result path (compared without
/// case, as the registry compares names) and whose data is the task's number. The lookups
/// are hints: a hit is checked against the task's own record.
namespace dm_index {

inline constexpr const char* kChanges = "Changes";

/// The result path as it is indexed: the directory with "/" added, then the name.
std::string FileName(const std::string& directory, const std::string& name);
/// The change count now (0 when none was made).
uint32_t ReadChanges(const std::string& managerPath);
/// The change count to store with the next change (to be called inside its transaction).
uint32_t NextChange(const std::string& managerPath);
/// Adds the lookup entries of a task to a batch.
void AddEntries(const std::string& managerPath, int32_t id, const std::string& url,
                const std::string& file, std::vector<platform::RegBatchKey>& batch);
/// Removes the task's entries and raises the change count (inside the caller's transaction).
void RemoveEntries(const std::string& managerPath, int32_t id, const std::string& url,
                   const std::string& file);
/// The number of the task whose record holds this URL (or result path), 0 when none.
int32_t FindUrl(const std::string& managerPath, const std::string& url);
int32_t FindFile(const std::string& managerPath, const std::string& directory,
                 const std::string& name);

} // namespace dm_index
