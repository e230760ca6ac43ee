/*
 * Reads the remote-access byte counters from the NT performance data. Construction loads the table
 * that pairs index numbers with names and notes the index of the "RAS Total" object. Each Sample
 * queries that object, checks the returned block, and walks its counter definitions, turning
 * indexes back into names to pick the four values. If the object's index is 0, Sample fails
 * without a query.
 */
#include "monitor/perf_nt.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/perf_data.h"
#include "platform/registry/registry.h"

#include <cstdlib>
#include <cstring>

namespace {

// 009 is the English name list, which the English names compared in this code rely on.
constexpr const char* kNamesKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib\\009";
constexpr platform::DWORD kNamesBuffer = 16384;
constexpr platform::DWORD kQueryStep = 4096;

// Copies the item out because the block gives no alignment guarantee. The offset is tested first
// so the subtraction cannot wrap: in a block of 100 bytes, offset 98 leaves 2, too few for a
// 4-byte value.
template <typename T> bool ReadAt(const std::string& block, size_t offset, T& item) {
    if (offset > block.size() || block.size() - offset < sizeof(T))
        return false;
    std::memcpy(&item, block.data() + offset, sizeof(T));
    return true;
}

} // namespace

CPerfNt::CPerfNt() {
    ReadNames();
}

// Windows opens this predefined key implicitly on the first query, so it is closed here although
// no open call appears.
CPerfNt::~CPerfNt() {
    platform::RegCloseKey(platform::HKEY_PERFORMANCE_DATA);
}

void CPerfNt::ReadNames() {
    platform::HKEY key = 0;
    if (platform::RegOpenKey(platform::HKEY_LOCAL_MACHINE, kNamesKey, platform::RegAccess::Read,
                             &key) != platform::ERROR_SUCCESS)
        return;
    std::string buffer(kNamesBuffer, '\0');
    platform::DWORD size = kNamesBuffer;
    platform::DWORD result = platform::RegQueryValue(key, "Counter", nullptr, buffer.data(), &size);
    // The failed call has put the needed size into size, so a second try with that much is made,
    // once.
    if (result == platform::ERROR_MORE_DATA) {
        buffer.assign(size, '\0');
        result = platform::RegQueryValue(key, "Counter", nullptr, buffer.data(), &size);
    }
    platform::RegCloseKey(key);
    if (result == platform::ERROR_SUCCESS)
        TakeNames(buffer.substr(0, size));
}

// The list alternates index and name, each ended by a zero, with an empty string at the end. For
// "12", "RAS Total" and the final zero, the index ends at 2 and the name at 12; the next search
// starts at 13, finds the zero there and stops. A pair cut off by the end of the list is dropped.
void CPerfNt::TakeNames(const std::string& list) {
    size_t at = 0;
    while (at < list.size()) {
        const size_t indexEnd = list.find('\0', at);
        if (indexEnd == std::string::npos || indexEnd == at)
            return;
        const std::string indexText = list.substr(at, indexEnd - at);
        const size_t nameEnd = list.find('\0', indexEnd + 1);
        if (nameEnd == std::string::npos)
            return;
        const std::string name = list.substr(indexEnd + 1, nameEnd - indexEnd - 1);
        const auto index =
            static_cast<platform::DWORD>(std::strtoul(indexText.c_str(), nullptr, 10));
        if (platform::EqualsNoCase(name, "RAS Total"))
            objectIndex = index;
        counters.Offer(name, index);
        at = nameEnd + 1;
    }
}

bool CPerfNt::Query(std::string& block) const {
    const std::string name = std::to_string(objectIndex);
    // The buffer grows as 4096, 8192, 12288 and so on. Unlike with ordinary values, the size
    // returned with ERROR_MORE_DATA is not reliable for performance data, so it is not used.
    for (platform::DWORD capacity = kQueryStep;; capacity += kQueryStep) {
        block.assign(capacity, '\0');
        platform::DWORD size = capacity;
        const platform::DWORD result = platform::RegQueryValue(platform::HKEY_PERFORMANCE_DATA,
                                                               name, nullptr, block.data(), &size);
        if (result == platform::ERROR_SUCCESS) {
            // Cuts off the unused tail, so that ReadAt checks against the bytes really delivered.
            block.resize(size);
            return true;
        }
        if (result != platform::ERROR_MORE_DATA)
            return false;
    }
}

bool CPerfNt::Sample(uint32_t& received, uint32_t& transmitted, uint32_t& receivedPerSec,
                     uint32_t& transmittedPerSec) {
    if (objectIndex == 0)
        return false;
    std::string block;
    if (!Query(block))
        return false;
    platform::PerfDataBlock header{};
    // Exactly one object is required, because the code below looks for it directly after the
    // header and nowhere else.
    if (!ReadAt(block, 0, header) ||
        std::memcmp(header.signature, u"PERF", sizeof header.signature) != 0 ||
        header.numObjectTypes != 1)
        return false;
    const size_t objectAt = header.headerLength;
    platform::PerfObjectType object{};
    if (!ReadAt(block, objectAt, object) || object.objectNameTitleIndex != objectIndex)
        return false;
    // The object has no instances: its one counter block follows the last definition.
    const size_t countersAt = objectAt + object.definitionLength;
    // Definitions start after the object's header, and each gives its own length, which leads to
    // the next one.
    size_t definitionAt = objectAt + object.headerLength;
    for (platform::DWORD i = 0; i < object.numCounters; ++i) {
        platform::PerfCounterDefinition definition{};
        // A length of zero would leave the walk on the same definition, so the block is rejected.
        if (!ReadAt(block, definitionAt, definition) || definition.byteLength == 0)
            return false;
        definitionAt += definition.byteLength;
        std::string name;
        uint32_t value = 0;
        // An unknown name, a counter that is not 32 bits wide or a value beyond the block skips
        // just this counter. Value offsets count from the start of the counter block, not of the
        // whole data.
        if (!counters.NameOf(definition.counterNameTitleIndex, name) ||
            definition.counterSize != sizeof value ||
            !ReadAt(block, countersAt + definition.counterOffset, value))
            continue;
        if (platform::EqualsNoCase(name, "Bytes Received"))
            received = value;
        else if (platform::EqualsNoCase(name, "Bytes Transmitted"))
            transmitted = value;
        else if (platform::EqualsNoCase(name, "Bytes Received/Sec"))
            receivedPerSec = value;
        else if (platform::EqualsNoCase(name, "Bytes Transmitted/Sec"))
            transmittedPerSec = value;
    }
    // Success means the block was well formed. An output whose counter did not turn up keeps
    // whatever the caller had in it.
    return true;
}
