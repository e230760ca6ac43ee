/*
 * Turns the directory of network interfaces and the routing table into lists of lines and of PPP
 * interfaces. The sources are read afresh on each call; what stays between calls is the line
 * choice, held in an atomic, and the route table override, guarded by a mutex. ListLines starts
 * from the default route's interface or from the PPP interfaces, keeps those that are up and adds
 * their byte counters. PppInterfaceNames walks the same directory without the test for being up.
 */
#include "platform/registry/net_lines.h"

#include "platform/registry/net_services.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kPppType = 512;
constexpr unsigned kInterfaceUp = 0x1;
constexpr unsigned long kRouteUp = 0x1;

std::atomic<int> g_choice{static_cast<int>(LineChoice::Ppp)};

std::mutex& RouteLock() {
    static std::mutex lock;
    return lock;
}

// Call with RouteLock held. Callers copy the string before the lock is released, so no reference
// to it outlives the guard.
std::string& RouteOverride() {
    static std::string path;
    return path;
}

std::string RouteTablePath() {
    {
        std::lock_guard guard(RouteLock());
        if (!RouteOverride().empty())
            return RouteOverride();
    }
    const char* configured = std::getenv("TW_PROC_NET_ROUTE");
    return configured && *configured ? configured : "/proc/net/route";
}

// A number from a one-line file of sysfs; false when it cannot be read.
template <typename Number> bool ReadNumber(const std::string& path, Number& value, int base = 10) {
    std::ifstream file(path);
    std::string text;
    if (!(file >> text))
        return false;
    // strtoull reports overflow through errno alone and does not reset it, so an old error would
    // make a good number look bad.
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    // On failure value is left untouched, so the caller's initial value acts as the default.
    value = static_cast<Number>(parsed);
    return true;
}

// The type file decides whenever it can be read; the name counts only without it. An interface
// called ppp0 whose type is 1 is therefore not PPP here.
bool IsPppInterface(const std::string& dir, const std::string& name) {
    int type = 0;
    if (ReadNumber(dir + "/" + name + "/type", type))
        return type == kPppType;
    return name.compare(0, 3, "ppp") == 0;
}

// The flags are hexadecimal, with or without 0x: 0x1003 has the lowest bit set and is up, 0x1002
// is not. Unreadable flags count as down.
bool IsUp(const std::string& dir, const std::string& name) {
    unsigned flags = 0;
    return ReadNumber(dir + "/" + name + "/flags", flags, 16) && (flags & kInterfaceUp) != 0;
}

// The interface of the first default route that is up; empty when there is none.
std::string DefaultRouteInterface() {
    std::ifstream table(RouteTablePath());
    std::string line;
    std::getline(table, line); // the column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refs, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask))
            continue;
        // A default route has both destination and mask zero. Destination 00000000 with mask
        // 00000080 covers just half of the addresses and is passed over.
        if (std::strtoul(destination.c_str(), nullptr, 16) != 0 ||
            std::strtoul(mask.c_str(), nullptr, 16) != 0)
            continue;
        if (std::strtoul(flags.c_str(), nullptr, 16) & kRouteUp)
            return name;
    }
    return {};
}

// A directory that cannot be opened gives an empty list, the same as one without interfaces.
std::vector<std::string> InterfaceNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* item = readdir(listing)) {
            std::string name = item->d_name;
            if (!name.empty() && name[0] != '.' && name.find('/') == std::string::npos)
                names.push_back(name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end(), registry::InterfaceNameLess);
    return names;
}

// A counter that cannot be read stays 0 and the line is still returned, for instance when the
// interface vanishes between the listing and this read.
NetLine ReadLine(const std::string& dir, const std::string& name) {
    NetLine line;
    line.name = name;
    const std::string base = dir + "/" + name;
    ReadNumber(base + "/ifindex", line.index);
    ReadNumber(base + "/statistics/rx_bytes", line.received);
    ReadNumber(base + "/statistics/tx_bytes", line.transmitted);
    return line;
}

} // namespace

void SetLineChoice(LineChoice choice) {
    g_choice = static_cast<int>(choice);
}

LineChoice GetLineChoice() {
    return static_cast<LineChoice>(g_choice.load());
}

// With DefaultRoute the result holds one line at most. The name then comes from the table and not
// from a directory listing, so it is checked for a slash before it becomes part of a path.
std::vector<NetLine> ListLines() {
    const std::string dir = registry::CNetServices::SourceDir();
    std::vector<NetLine> lines;
    if (GetLineChoice() == LineChoice::DefaultRoute) {
        const std::string name = DefaultRouteInterface();
        if (!name.empty() && name.find('/') == std::string::npos && IsUp(dir, name))
            lines.push_back(ReadLine(dir, name));
        return lines;
    }
    for (const std::string& name : InterfaceNames(dir)) {
        if (IsPppInterface(dir, name) && IsUp(dir, name))
            lines.push_back(ReadLine(dir, name));
    }
    return lines;
}

// An open that fails for lack of permission also counts as no support.
bool HasPppSupport() {
    int fd = open("/dev/ppp", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool HasPppInterface() {
    return !PppInterfaceNames().empty();
}

std::vector<std::string> PppInterfaceNames() {
    const std::string dir = registry::CNetServices::SourceDir();
    std::vector<std::string> names;
    for (const std::string& name : InterfaceNames(dir)) {
        if (IsPppInterface(dir, name))
            names.push_back(name);
    }
    return names;
}

void SetRouteTableSource(const std::string& path) {
    std::lock_guard guard(RouteLock());
    RouteOverride() = path;
}

} // namespace platform
