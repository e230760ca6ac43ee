/*
 * Converts identifiers to and from the 38-character text in braces, checking the fixed layout
 * first and then each hex digit.
 */
#include "platform/base/guid.h"

#include "platform/base/text.h"

#include <cstdio>

namespace platform {
namespace {

// Reads `digits` hex digits at `pos`; false on any other character.
bool ReadHex(std::string_view text, size_t pos, int digits, uint64_t& value) {
    // No bounds are checked here, so the caller must make sure that pos + digits lies within the
    // text. Each digit moves the value up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int digit = HexDigitValue(text[pos + i]);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return true;
}

} // namespace

std::string FormatGuid(const GUID& guid) {
    // The 38 characters and the terminator need 39 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                  guid.Data4[7]);
    return text;
}

bool ParseGuid(std::string_view text, GUID& guid) {
    // The length is tested first: front() and back() need a non-empty text, and the reads below go
    // up to index 36.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-')
        return false;
    GUID result;
    uint64_t value = 0;
    if (!ReadHex(text, 1, 8, value))
        return false;
    result.Data1 = static_cast<uint32_t>(value);
    if (!ReadHex(text, 10, 4, value))
        return false;
    result.Data2 = static_cast<uint16_t>(value);
    if (!ReadHex(text, 15, 4, value))
        return false;
    result.Data3 = static_cast<uint16_t>(value);
    // The step from 22 to 25 passes over the dash at 24.
    static constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, value))
            return false;
        result.Data4[i] = static_cast<uint8_t>(value);
    }
    guid = result;
    return true;
}

} // namespace platform
