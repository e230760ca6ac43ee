#pragma once

#include "platform/base/types.h"
#include "platform/registry/registry_handles.h"
#include "platform/registry/registry_store.h"

#include <string>
#include <vector>

namespace platform::registry {

class CRegistryDb;

/// Key ids of the virtual roots (never rows of the database).
constexpr int64_t kPerformanceDataId = -4;
constexpr int64_t kDynDataId = -6;
constexpr int64_t kDynPerfStatsId = -7;
constexpr int64_t kDynStatDataId = -8;

/// The counter names under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Perflib\009.
inline constexpr std::string_view kPerfNamesKeyPath =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib";

/// HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA, answered from the byte counters of the lines
/// (net_lines.h) at the moment of each query: the object "RAS Total" with "Bytes Received",
/// "Bytes Transmitted" and their "/Sec" counters (32-bit, the low half of the kernel's
/// counts, summed over the lines); and below HKEY_DYN_DATA "PerfStats\StatData" the values
/// "<line>\ReceiveRate" and "<line>\SendRate" per line with its counts.
class CPerfRoots {
  public:
    static bool IsVirtual(int64_t id) { return id < 0; }
    /// Opens `names` below a virtual key.
    static DWORD Open(const KeyRef& parent, const std::vector<std::string>& names, KeyRef& result);
    static DWORD Read(const KeyRef& key, const std::string& name, RegValue& value);
    static DWORD ValueNames(const KeyRef& key, std::vector<std::string>& names);
    static DWORD KeyNames(const KeyRef& key, std::vector<std::string>& names);

    /// The performance data of object `index` (0 or unknown: the whole block of objects).
    static std::string PerformanceBlock(DWORD index);
    /// Writes the counter names key when it is missing or differs.
    static DWORD RefreshNames(CRegistryDb& db);
    /// The "Counter" value: index and name strings in pairs, then an empty string.
    static std::string CounterNames();
};

} // namespace platform::registry
