/*
 * Answers queries on the performance and dynamic-data roots from the current byte counters of the
 * lines, and keeps the counter names stored in the database. The key id selects the answer: Open
 * steps through the small fixed tree, and Read, ValueNames and KeyNames branch on the id it
 * produced. A performance query is built as one string, the header first, then the object from
 * RasTotalObject, with the total length filled in last. RefreshNames is the one method here that
 * uses the database.
 */
#include "platform/registry/perf_roots.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/net_lines.h"
#include "platform/registry/perf_data.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_db.h"
#include "platform/registry/registry_sync.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace platform::registry {
namespace {

constexpr DWORD kRasTotalIndex = 1100;
constexpr DWORD kNoObject = 1; // an index that names no object
constexpr DWORD kCounterRawCount = 0x00010000;
constexpr DWORD kCounterRate = 0x10410400;

struct CounterName {
    DWORD index;
    const char* name;
};

// The names of this system's performance objects and counters, by title index.
constexpr CounterName kNames[] = {
    {2, "System"},
    {4, "Memory"},
    {238, "Processor"},
    {510, "Network Interface"},
    {kRasTotalIndex, "RAS Total"},
    {1102, "Bytes Transmitted"},
    {1104, "Bytes Received"},
    {1106, "Bytes Transmitted/Sec"},
    {1108, "Bytes Received/Sec"},
    {1110, "Total Connections"},
};

// The type tells the reader of the block how to use the value: as it stands, or as a running count
// to be turned into a rate from two samples.
struct RasCounter {
    DWORD index;
    DWORD type;
};

// The counters of "RAS Total" in block order: transmitted, received, their rates, lines.
constexpr RasCounter kRasCounters[] = {
    {1102, kCounterRawCount}, {1104, kCounterRawCount}, {1106, kCounterRate},
    {1108, kCounterRate},     {1110, kCounterRawCount},
};

const std::vector<std::string> kPerfNamesPath = {"SOFTWARE",       "Microsoft", "Windows NT",
                                                 "CurrentVersion", "Perflib",   "009"};

// Copies the bytes as they lie in memory, so T must be a plain structure or number without
// pointers.
template <typename T> void Append(std::string& out, const T& item) {
    out.append(reinterpret_cast<const char*>(&item), sizeof item);
}

// Overwrites four bytes that must already be in the string; there is no bounds check. memcpy
// spares any demand on the alignment of the position.
void PutDword(std::string& out, size_t at, DWORD value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// Builds object header, counter definitions and counter block in that order. The header takes 36
// bytes, the five definitions 24 each and the block 4 + 20, so the definition length is 156 and
// the total 180.
std::string RasTotalObject() {
    uint64_t received = 0, transmitted = 0;
    const std::vector<NetLine> lines = ListLines();
    for (const NetLine& line : lines) {
        received += line.received;
        transmitted += line.transmitted;
    }
    // The order must match kRasCounters, since values and definitions are paired by position
    // alone. The rate counters carry the same running totals as the raw ones, because the reader
    // computes the rate. The casts keep the low 32 bits: a sum of 4294967301 is reported as 5.
    const DWORD values[] = {static_cast<DWORD>(transmitted), static_cast<DWORD>(received),
                            static_cast<DWORD>(transmitted), static_cast<DWORD>(received),
                            static_cast<DWORD>(lines.size())};
    constexpr DWORD count = sizeof kRasCounters / sizeof kRasCounters[0];
    // The braces zero the fields that are not set below, such as detailLevel and defaultCounter.
    PerfObjectType object{};
    object.headerLength = sizeof(PerfObjectType);
    object.definitionLength = sizeof(PerfObjectType) + count * sizeof(PerfCounterDefinition);
    object.objectNameTitleIndex = kRasTotalIndex;
    object.objectHelpTitleIndex = kRasTotalIndex + 1;
    object.numCounters = count;
    object.numInstances = kPerfNoInstances;
    // The length counts its own field as well as the values.
    PerfCounterBlock block{sizeof(PerfCounterBlock) + sizeof values};
    object.totalByteLength = object.definitionLength + block.byteLength;

    std::string out;
    Append(out, object);
    for (DWORD i = 0; i < count; ++i) {
        PerfCounterDefinition definition{};
        definition.byteLength = sizeof definition;
        definition.counterNameTitleIndex = kRasCounters[i].index;
        definition.counterHelpTitleIndex = kRasCounters[i].index + 1;
        definition.counterType = kRasCounters[i].type;
        definition.counterSize = sizeof(DWORD);
        // Offsets start after the length field of the block: the first value is at 4, the fifth at
        // 20.
        definition.counterOffset = sizeof(PerfCounterBlock) + i * sizeof(DWORD);
        Append(out, definition);
    }
    Append(out, block);
    for (DWORD value : values)
        Append(out, value);
    return out;
}

bool IsNamed(const std::string& name, const char* wanted) {
    return EqualsNoCase(name, wanted);
}

// "<line>\ReceiveRate" or "<line>\SendRate": the line and which count.
bool StatValue(const std::string& name, const std::vector<NetLine>& lines, DWORD& value) {
    // The backslash is part of the value name and not a path separator. Case is ignored, so
    // "PPP0\receiverate" finds the line ppp0.
    for (const NetLine& line : lines) {
        if (IsNamed(name, (line.name + "\\ReceiveRate").c_str())) {
            value = static_cast<DWORD>(line.received);
            return true;
        }
        if (IsNamed(name, (line.name + "\\SendRate").c_str())) {
            value = static_cast<DWORD>(line.transmitted);
            return true;
        }
    }
    return false;
}

} // namespace

std::string CPerfRoots::PerformanceBlock(DWORD index) {
    // Index 0 asks for all objects, and "RAS Total" is the one object produced, so 0 and 1100 give
    // the same block. Another index, even one listed in kNames such as 238, gives the header alone
    // with an object count of 0.
    const bool withRas = index == 0 || index == kRasTotalIndex;
    PerfDataBlock header{};
    const char16_t signature[4] = {u'P', u'E', u'R', u'F'};
    std::memcpy(header.signature, signature, sizeof signature);
    header.littleEndian = 1;
    header.version = 1;
    header.headerLength = sizeof(PerfDataBlock);
    header.numObjectTypes = withRas ? 1 : 0;
    header.defaultObject = static_cast<int32_t>(kRasTotalIndex);
    std::string out;
    Append(out, header);
    if (withRas)
        out += RasTotalObject();
    // The length is known only once the object has been appended. It is 36 + 180 = 216 bytes with
    // the object and 36 without.
    PutDword(out, offsetof(PerfDataBlock, totalByteLength), static_cast<DWORD>(out.size()));
    return out;
}

std::string CPerfRoots::CounterNames() {
    std::string out;
    for (const CounterName& entry : kNames) {
        out += std::to_string(entry.index);
        // Added as a character, because a literal "\0" would be taken as an empty C string and add
        // nothing.
        out += '\0';
        out += entry.name;
        out += '\0';
    }
    out += '\0';
    return out;
}

// Without names the parent itself is opened again, now read-only. On failure result may already
// hold the parent or a key reached on the way, so callers must not use it then.
DWORD CPerfRoots::Open(const KeyRef& parent, const std::vector<std::string>& names,
                       KeyRef& result) {
    result = parent;
    result.readOnly = true;
    for (const std::string& name : names) {
        if (result.id == kDynDataId && IsNamed(name, "PerfStats"))
            result = {kDynPerfStatsId, true, "HKDD\\PerfStats"};
        else if (result.id == kDynPerfStatsId && IsNamed(name, "StatData"))
            result = {kDynStatDataId, true, "HKDD\\PerfStats\\StatData"};
        else
            return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_SUCCESS;
}

DWORD CPerfRoots::Read(const KeyRef& key, const std::string& name, RegValue& value) {
    if (key.id == kPerformanceDataId) {
        // A query names an object by its decimal index; "Global" asks for all of them,
        // and any other name gets a block without objects.
        char* end = nullptr;
        const unsigned long index = std::strtoul(name.c_str(), &end, 10);
        // The whole name must be a number: "1100" passes, while "1100 1102" stops at the space and
        // does not. "0" is refused too, because index 0 would otherwise ask for all objects; such
        // names end up with kNoObject and a block without objects.
        const bool numeric = !name.empty() && end != nullptr && *end == '\0' && index != 0;
        DWORD wanted = kNoObject;
        if (numeric)
            wanted = static_cast<DWORD>(index);
        else if (IsNamed(name, "Global"))
            wanted = 0;
        value = {REG_BINARY, PerformanceBlock(wanted)};
        return ERROR_SUCCESS;
    }
    // Of the dynamic-data keys, StatData alone holds values.
    if (key.id != kDynStatDataId)
        return ERROR_FILE_NOT_FOUND;
    // The lines are read anew for each query, so a value that was listed a moment ago is not found
    // once its line has gone down.
    DWORD count = 0;
    if (!StatValue(name, ListLines(), count))
        return ERROR_FILE_NOT_FOUND;
    value = {REG_DWORD, std::string(reinterpret_cast<const char*>(&count), sizeof count)};
    return ERROR_SUCCESS;
}

// The performance root lists no names although Read answers queries there, since its value names
// are requests and not stored entries.
DWORD CPerfRoots::ValueNames(const KeyRef& key, std::vector<std::string>& names) {
    names.clear();
    if (key.id != kDynStatDataId)
        return ERROR_SUCCESS;
    for (const NetLine& line : ListLines()) {
        names.push_back(line.name + "\\ReceiveRate");
        names.push_back(line.name + "\\SendRate");
    }
    return ERROR_SUCCESS;
}

// A key without sub-keys gives an empty list and success, not an error.
DWORD CPerfRoots::KeyNames(const KeyRef& key, std::vector<std::string>& names) {
    names.clear();
    if (key.id == kDynDataId)
        names.push_back("PerfStats");
    else if (key.id == kDynPerfStatsId)
        names.push_back("StatData");
    return ERROR_SUCCESS;
}

DWORD CPerfRoots::RefreshNames(CRegistryDb& db) {
    const RegValue wanted{REG_MULTI_SZ, CounterNames()};
    CRegistryStore store(db);
    return SyncWhenDiffers(db, [&](bool apply, bool& differs) -> DWORD {
        int64_t id = 0;
        if (!apply) {
            RegValue stored;
            // Any failure to read the stored value counts as a difference, so a missing key, a
            // missing value and a wrong type all lead to a rewrite. The data is compared byte for
            // byte, embedded zeros included.
            differs = !(store.Walk(kLocalMachineId, kPerfNamesPath, id) == ERROR_SUCCESS &&
                        store.GetValue(id, "Counter", stored) == ERROR_SUCCESS &&
                        stored.type == wanted.type && stored.data == wanted.data);
            return ERROR_SUCCESS;
        }
        // Writes without comparing again; the key path is created as far as it is missing.
        differs = true;
        if (DWORD error = store.WalkCreating(kLocalMachineId, kPerfNamesPath, id, nullptr))
            return error;
        return store.SetValue(id, "Counter", wanted);
    });
}

} // namespace platform::registry
