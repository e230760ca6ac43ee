#pragma once

#include "platform/base/types.h"

#include <cstdint>

// The layout of the block that a query of HKEY_PERFORMANCE_DATA answers: a data block
// header, then for each object its header, its counter definitions and (for an object
// without instances) one counter block holding the counters' values. Lengths and offsets
// are in bytes; every part starts on a 4-byte boundary.
namespace platform {

struct PerfDataBlock {
    char16_t signature[4]; ///< "PERF"
    DWORD littleEndian;    ///< 1
    DWORD version;
    DWORD revision;
    DWORD totalByteLength;
    DWORD headerLength; ///< where the first object starts, from the block start
    DWORD numObjectTypes;
    int32_t defaultObject;
};

constexpr int32_t kPerfNoInstances = -1;

struct PerfObjectType {
    DWORD totalByteLength;
    DWORD definitionLength; ///< header and counter definitions: where the data starts
    DWORD headerLength;     ///< where the first counter definition starts
    DWORD objectNameTitleIndex;
    DWORD objectHelpTitleIndex;
    DWORD detailLevel;
    DWORD numCounters;
    int32_t defaultCounter;
    int32_t numInstances; ///< kPerfNoInstances: one counter block follows the definitions
};

struct PerfCounterDefinition {
    DWORD byteLength;
    DWORD counterNameTitleIndex;
    DWORD counterHelpTitleIndex;
    DWORD counterType;
    DWORD counterSize;   ///< bytes of the value
    DWORD counterOffset; ///< from the counter block start
};

struct PerfCounterBlock {
    DWORD byteLength;
};

} // namespace platform
