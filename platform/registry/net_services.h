#pragma once

#include "platform/base/types.h"

#include <string>
#include <vector>

namespace platform::registry {

class CRegistryDb;

/// Keeps HKLM\System\CurrentControlSet\Services true to the machine's network interfaces:
/// each point-to-point (PPP) interface is the dial-up service "NdisWan<n>" (n counting the
/// PPP interfaces from 0 in name order), every other interface but the loopback a LAN
/// service named after it, each with a Parameters\Tcpip sub-key. Services of interfaces
/// that are gone are hidden, never deleted, so values written below them (an MTU) come back
/// with the interface.
class CNetServices {
  public:
    struct Service {
        std::string name;
        std::string displayName;
        bool tcpip = true; // has a Parameters\Tcpip sub-key
    };

    /// Where interfaces are read: the directory set by SetNetInterfaceSource, else
    /// $TW_SYS_CLASS_NET, else /sys/class/net.
    static std::string SourceDir();
    /// The services the interfaces in `dir` stand for.
    static std::vector<Service> Scan(const std::string& dir);
    /// Brings the Services key up to date (one write transaction, only when something
    /// differs).
    static DWORD Refresh(CRegistryDb& db);
};

/// Interface name order with a trailing number compared as a number (ppp2 before ppp10).
bool InterfaceNameLess(const std::string& a, const std::string& b);

/// Replaces the interface directory (tests); "" goes back to the default.
void SetNetInterfaceSourceDir(const std::string& dir);

} // namespace platform::registry
