#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// A 128-bit identifier of a class, interface or type library.
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend bool operator==(const GUID&, const GUID&) = default;
};

/// The registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string FormatGuid(const GUID& guid);

/// Reads the registry form (braces required, hex digits of either case); false and `guid`
/// unchanged for anything else.
bool ParseGuid(std::string_view text, GUID& guid);

} // namespace platform
