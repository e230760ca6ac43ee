#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The network interfaces that count as the user's line: the point-to-point (PPP)
// interfaces that are up, or the interface of the default route. Their byte counters fill
// the performance roots of the registry, and the remote-access connections of platform/net
// are these lines.
namespace platform {

/// Which interfaces are the line.
enum class LineChoice { Ppp, DefaultRoute };

/// One line that is up, with the kernel's byte counters of its interface.
struct NetLine {
    std::string name; ///< the interface ("ppp0", "eth0")
    int index = 0;    ///< the interface index
    uint64_t received = 0;
    uint64_t transmitted = 0;
};

/// The choice for the whole process (PPP lines until set).
void SetLineChoice(LineChoice choice);
LineChoice GetLineChoice();

/// The lines that are up now, in interface name order (ppp2 before ppp10).
std::vector<NetLine> ListLines();

/// True when the kernel offers PPP (the ppp device exists and answers).
bool HasPppSupport();
/// True when a PPP interface exists, up or not.
bool HasPppInterface();
/// The PPP interfaces that exist, up or not, in name order: the installed modems.
std::vector<std::string> PppInterfaceNames();

/// Reads the routing table from `path` instead of /proc/net/route (or $TW_PROC_NET_ROUTE);
/// "" restores the default. The interfaces come from the directory of
/// SetNetInterfaceSource. For tests.
void SetRouteTableSource(const std::string& path);

} // namespace platform
