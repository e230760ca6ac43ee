/*
 * Keeps the TCP/IP settings as text values in the registry layout of the Windows 95 family.
 * DetectAdapters has to run first: it fills the adapter list and the LAN flag on which Optimize
 * and RestoreDefaults work. Each adapter is reached by following its device entry through the
 * TCP/IP binding to a driver key, and that key is where its MTU is read, written and deleted. The
 * global values sit together under the MSTCP key.
 */
#include "optimize/tcpip_optimizator_95.h"

#include "app/lib_registry.h"
#include "platform/base/text.h"
#include "resources/string_table.h"

#include <cstdlib>

namespace {

constexpr const char* kClass = "System\\CurrentControlSet\\Services\\Class";
constexpr const char* kMstcp = "System\\CurrentControlSet\\Services\\VxD\\MSTCP";
constexpr const char* kCacheSize =
    "System\\CurrentControlSet\\Services\\VxD\\NWLink\\Ndi\\params\\cachesize";
constexpr const char* kEnumNet = "Enum\\Root\\Net";
constexpr unsigned kNoDialupAdapter = 304;

// The whole description has to match, letter case aside. HasLanAdapter takes any other description
// for a LAN adapter, so a name added here also stops counting as LAN.
bool IsDialupName(const std::string& name) {
    return platform::EqualsNoCase(name, "Dial-Up Adapter") ||
           platform::EqualsNoCase(name, "AOL Adapter");
}

// The numbers are stored as text: "576" gives 576, a value that cannot be read gives -1, and text
// without leading digits gives 0.
int32_t ReadTextNumber(CLibRegistry& key, const char* name) {
    std::string text;
    return key.ReadText(name, text) ? static_cast<int32_t>(std::atol(text.c_str())) : -1;
}

} // namespace

// An unreadable class key counts as "no LAN", and entries without a description are passed over.
// No error is recorded in either case.
bool CTcpipOptimizator95::HasLanAdapter() {
    CLibRegistry net;
    std::vector<std::string> names;
    if (!net.OpenRead(platform::HKEY_LOCAL_MACHINE, std::string(kClass) + "\\Net") ||
        !net.EnumSubKeys(names))
        return false;
    for (const std::string& name : names) {
        CLibRegistry entry;
        std::string description;
        if (entry.OpenRead(platform::HKEY_LOCAL_MACHINE, std::string(kClass) + "\\Net\\" + name) &&
            entry.ReadText("DriverDesc", description) && !IsDialupName(description))
            return true;
    }
    return false;
}

// Values are written one after another, and the first failure that counts ends the work with the
// earlier values already in place. The same key object is reopened for each step, so FailFrom(key)
// reports the step that failed.
bool CTcpipOptimizator95::Optimize(int32_t mtu, int32_t windowMultiplier) {
    if (adapters.empty())
        return Fail(resources::LoadString(kNoDialupAdapter));
    CLibRegistry key;
    for (const auto& adapter : adapters) {
        if (!key.Open(platform::HKEY_LOCAL_MACHINE, std::string(kClass) + "\\" + adapter->key, true,
                      false) ||
            !key.WriteText("MaxMTU", std::to_string(static_cast<uint32_t>(mtu))))
            return FailFrom(key);
    }
    CLibRegistry cache;
    if (cache.Open(platform::HKEY_LOCAL_MACHINE, kCacheSize, true, false))
        cache.WriteNumber("", uint32_t{16}); // a failure here does not matter
    if (!key.Open(platform::HKEY_LOCAL_MACHINE, kMstcp, true, false))
        return FailFrom(key);
    const std::string window =
        std::to_string(static_cast<uint32_t>(ReceiveWindowFor(mtu, windowMultiplier)));
    // With a LAN the short circuit skips these three writes and still counts them as done, so only
    // the time-to-live follows. Without one, an MTU of 576 and a multiplier of 4 store the window
    // as "2144".
    const bool globalsDone = lanPresent || (key.WriteText("PMTUDiscovery", "0") &&
                                            key.WriteText("PMTUBlackHoleDetect", "0") &&
                                            key.WriteText("DefaultRcvWindow", window));
    if (!globalsDone || !key.WriteText("DefaultTTL", std::to_string(kDefaultTtl)))
        return FailFrom(key);
    return true;
}

// Adapters whose key does not open are skipped; only the MSTCP key decides the result. An empty
// adapter list is no error here, unlike in Optimize, so the global values can still be cleared.
bool CTcpipOptimizator95::RestoreDefaults() {
    for (const auto& adapter : adapters) {
        CLibRegistry key;
        if (key.Open(platform::HKEY_LOCAL_MACHINE, std::string(kClass) + "\\" + adapter->key, true,
                     false))
            key.DeleteValue("MaxMTU");
    }
    CLibRegistry mstcp;
    if (!mstcp.Open(platform::HKEY_LOCAL_MACHINE, kMstcp, true, false))
        return FailFrom(mstcp);
    // DefaultMSS is deleted as well, although Optimize does not write it.
    for (const char* name :
         {"PMTUDiscovery", "PMTUBlackHoleDetect", "DefaultTTL", "DefaultRcvWindow", "DefaultMSS"})
        mstcp.DeleteValue(name);
    return true;
}

// The LAN flag is set before anything can fail, so it is current even when the enumeration does
// not work. Finding no dial-up adapter returns false without a new error text, and Refresh then
// leaves the settings unread.
bool CTcpipOptimizator95::DetectAdapters() {
    lanPresent = HasLanAdapter();
    adapters.clear();
    CLibRegistry net;
    std::vector<std::string> names;
    if (!net.OpenRead(platform::HKEY_LOCAL_MACHINE, kEnumNet) || !net.EnumSubKeys(names))
        return FailFrom(net);
    for (const std::string& name : names)
        AddAdapter(std::string(kEnumNet) + "\\" + name);
    return !adapters.empty();
}

// Follows the chain from device to driver: a binding named "MSTCP\0000" leads to
// Enum\Network\MSTCP\0000, whose Driver value is the path below the class key. A broken link
// before that point leaves the adapter out of the list.
void CTcpipOptimizator95::AddAdapter(const std::string& enumKey) {
    CLibRegistry device;
    std::string description;
    if (!device.OpenRead(platform::HKEY_LOCAL_MACHINE, enumKey) ||
        !device.ReadText("DeviceDesc", description) || !IsDialupName(description))
        return;
    CLibRegistry bindings;
    std::vector<std::string> values;
    if (!bindings.OpenRead(platform::HKEY_LOCAL_MACHINE, enumKey + "\\Bindings") ||
        !bindings.EnumValues(values))
        return;
    for (const std::string& binding : values) {
        // Other protocols bound to the adapter are passed over; the first TCP/IP binding settles
        // the matter, whether or not it can be read.
        if (!platform::StartsWithNoCase(binding, "MSTCP"))
            continue;
        CLibRegistry network;
        std::string driver;
        if (!network.OpenRead(platform::HKEY_LOCAL_MACHINE, "Enum\\Network\\" + binding) ||
            !network.ReadText("Driver", driver))
            return;
        CLibRegistry driverKey;
        int32_t mtu = -1;
        if (driverKey.OpenRead(platform::HKEY_LOCAL_MACHINE, std::string(kClass) + "\\" + driver))
            mtu = ReadTextNumber(driverKey, "MaxMTU");
        adapters.push_back(
            std::make_unique<CTcpipAdapter>(CTcpipAdapter{driver, description, mtu}));
        return;
    }
}

// Clearing first means that a failure leaves -1 everywhere instead of values from an earlier read.
bool CTcpipOptimizator95::ReadSettings() {
    ClearSettings();
    CLibRegistry key;
    if (!key.OpenRead(platform::HKEY_LOCAL_MACHINE, kMstcp))
        return FailFrom(key);
    settings[ReceiveWindow] = ReadTextNumber(key, "DefaultRcvWindow");
    settings[PmtuDiscovery] = ReadTextNumber(key, "PMTUDiscovery");
    settings[PmtuBlackHoleDetect] = ReadTextNumber(key, "PMTUBlackHoleDetect");
    settings[DefaultTtl] = ReadTextNumber(key, "DefaultTTL");
    return true;
}
