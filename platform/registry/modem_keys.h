#pragma once

#include "platform/base/types.h"

#include <string_view>

namespace platform::registry {

class CRegistryDb;

inline constexpr std::string_view kModemClassKeyPath =
    "HKLM\\System\\CurrentControlSet\\Services\\Class\\Modem";

/// Keeps the modem class key true to the PPP interfaces: the n-th interface (in name order)
/// is the modem "%04d" with "Model" and "AttachedTo" naming the interface, whose statistics
/// HKEY_DYN_DATA shows under that name. Modems of interfaces that are gone are hidden,
/// never deleted, so that values written below them ("Logging") come back with them.
class CModemKeys {
  public:
    /// One write transaction, only when something differs.
    static DWORD Refresh(CRegistryDb& db);
};

} // namespace platform::registry
