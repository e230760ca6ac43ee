/*
 * Keeps the dial-up settings in two forms: DWORD values under the Services key of the registry,
 * and a boot-time form handled by bootSettings. Optimize writes the boot-time form first and takes
 * it out again if the registry write fails; RestoreDefaults clears the registry first and the
 * boot-time form after it. DetectAdapters and ReadSettings fill the inherited adapter list, LAN
 * flag and settings from the registry alone. Which of the shared values are written depends, in
 * both forms, on the monitored line chosen in the options and not on the adapters found.
 */
#include "optimize/tcpip_optimizator_nt.h"

#include "app/lib_registry.h"
#include "app/options.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

#include <cstdio>

namespace {

constexpr const char* kServices = "System\\CurrentControlSet\\Services";
constexpr const char* kTcpipParameters = "System\\CurrentControlSet\\Services\\Tcpip\\Parameters";
// Has to name each value that WriteRegistry puts under the Tcpip parameters; one left out here
// would survive a restore.
constexpr const char* kGlobalValues[] = {"EnablePMTUDiscovery", "EnablePMTUBHDetect", "DefaultTTL",
                                         "TcpWindowSize"};

// Copies the four bytes in the machine's own order, with an explicit length so that zero bytes are
// kept: 576 becomes 40 02 00 00 (hex) on a little-endian machine.
platform::RegBatchValue Dword(const char* name, uint32_t value) {
    std::string data(reinterpret_cast<const char*>(&value), sizeof value);
    return {name, platform::REG_DWORD, data};
}

// A key that exists but cannot be opened for reading counts as absent too.
bool KeyExists(const std::string& path) {
    CLibRegistry key;
    return key.OpenRead(platform::HKEY_LOCAL_MACHINE, path);
}

// Values above 0x7FFFFFFF turn negative here, and 0xFFFFFFFF cannot be told from "not set".
int32_t ReadDword(CLibRegistry& key, const char* name) {
    uint32_t value = 0;
    return key.ReadNumber(name, value) ? static_cast<int32_t>(value) : -1;
}

// "NdisWan12" gives "NdisWan"; a name made of digits alone gives an empty string.
std::string WithoutTrailingDigits(const std::string& name) {
    size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9')
        --end;
    return name.substr(0, end);
}

} // namespace

std::string DialupTcpipKey(int n) {
    char path[128];
    // The longest path, with any int as the number, stays well below 128 characters, so nothing is
    // cut off.
    std::snprintf(path, sizeof path, "%s\\NdisWan%d\\Parameters\\Tcpip", kServices, n);
    return path;
}

CTcpipOptimizatorNt::CTcpipOptimizatorNt(const std::string& systemRoot)
    : bootSettings(systemRoot) {}

// Both PlannedChanges and Optimize take their values from here, which keeps the text the user
// reads in step with what is applied. For an MTU of 576 and a multiplier of 4 the window is 2144.
CLinuxNetSettings::Values CTcpipOptimizatorNt::LinuxValues(int32_t mtu,
                                                           int32_t windowMultiplier) const {
    CLinuxNetSettings::Values values;
    values.mtu = mtu;
    values.receiveWindow = ReceiveWindowFor(mtu, windowMultiplier);
    values.receiveFloor = CLinuxNetSettings::KernelReceiveFloor();
    values.ttl = kDefaultTtl;
    // Despite its name this field gets the answer of SparesLan, not the inherited flag that
    // DetectAdapters sets.
    values.lanPresent = SparesLan();
    values.dialupLine = !values.lanPresent;
    return values;
}

/// Nearly every Linux machine has a LAN interface (Wi-Fi counts), so the adapters found say
/// nothing about the line the user reaches the Internet by; the user's choice of the
/// monitored line does. The settings every interface shares suit a modem only when that
/// line is a dial-up line.
bool CTcpipOptimizatorNt::SparesLan() const {
    // Read from the options at each call, so a changed choice counts from the next Optimize on,
    // without detecting the adapters again.
    return TheOptions().monitoredConnection != COptions::kMonitorPpp;
}

std::string CTcpipOptimizatorNt::PlannedChanges(int32_t mtu, int32_t windowMultiplier) const {
    return bootSettings.PlannedText(LinuxValues(mtu, windowMultiplier));
}

std::string CTcpipOptimizatorNt::InEffect() const {
    return CLinuxNetSettings::InEffect();
}

bool CTcpipOptimizatorNt::Optimize(int32_t mtu, int32_t windowMultiplier) {
    const CLinuxNetSettings::Values values = LinuxValues(mtu, windowMultiplier);
    // The boot-time form first: it is the part the user may still refuse (authentication).
    if (!bootSettings.Apply(values))
        return Fail(bootSettings.GetError());
    if (WriteRegistry(mtu, windowMultiplier))
        return true;
    // The user is to see why the registry write failed, so that reason is set aside before the
    // boot-time form is undone.
    const std::string failure = lastError;
    bootSettings.Remove();
    return Fail(failure);
}

// Gathers everything into one batch and sends it at the end, so the early return below leaves the
// registry untouched. Only services that already have a Tcpip key get an MTU; no key is made for
// the other numbers from 0 to 49.
bool CTcpipOptimizatorNt::WriteRegistry(int32_t mtu, int32_t windowMultiplier) {
    std::vector<platform::RegBatchKey> batch;
    for (int n = 0; n < kMaxDialupServices; ++n) {
        const std::string path = DialupTcpipKey(n);
        if (KeyExists(path))
            batch.push_back(
                {platform::HKEY_LOCAL_MACHINE, path, {Dword("MTU", static_cast<uint32_t>(mtu))}});
    }
    if (!KeyExists(kTcpipParameters)) {
        CLibRegistry key;
        // KeyExists keeps no error, so the key is opened once more to have one to report.
        key.Open(platform::HKEY_LOCAL_MACHINE, kTcpipParameters, false, false);
        return FailFrom(key);
    }
    platform::RegBatchKey global{platform::HKEY_LOCAL_MACHINE, kTcpipParameters, {}};
    // These three values apply to all interfaces, so they go in only when the monitored line is a
    // dial-up line; the TTL below is written either way.
    if (!SparesLan()) {
        global.values.push_back(Dword("EnablePMTUDiscovery", 0));
        global.values.push_back(Dword("EnablePMTUBHDetect", 0));
        global.values.push_back(
            Dword("TcpWindowSize", static_cast<uint32_t>(ReceiveWindowFor(mtu, windowMultiplier))));
    }
    global.values.push_back(Dword("DefaultTTL", kDefaultTtl));
    batch.push_back(global);
    // All values or none: a failure half-way leaves the registry as it was.
    const platform::DWORD error = platform::RegWriteBatch(batch);
    if (error != platform::ERROR_SUCCESS)
        return Fail(platform::ErrorText(error));
    return true;
}

// If the registry part fails, the boot-time form stays in place and lastError already holds the
// reason. Fail runs only when Remove returns false, and its own false becomes the result.
bool CTcpipOptimizatorNt::RestoreDefaults() {
    if (!DeleteRegistryValues())
        return false;
    return bootSettings.Remove() || Fail(bootSettings.GetError());
}

bool CTcpipOptimizatorNt::DeleteRegistryValues() {
    // Every dial-up service Optimize wrote, NdisWan0 included.
    for (int n = 0; n < kMaxDialupServices; ++n) {
        const std::string path = DialupTcpipKey(n);
        if (!KeyExists(path))
            continue;
        CLibRegistry key;
        if (!key.Open(platform::HKEY_LOCAL_MACHINE, path, false, false))
            return FailFrom(key);
        key.DeleteValue("MTU");
    }
    CLibRegistry global;
    if (!global.Open(platform::HKEY_LOCAL_MACHINE, kTcpipParameters, false, false))
        return FailFrom(global);
    // Some names may be absent, as Optimize writes only DefaultTTL when it spares the LAN; a
    // missing one does not stop the loop.
    for (const char* name : kGlobalValues)
        global.DeleteValue(name);
    return true;
}

// Each service with a Parameters\Tcpip key counts as a network interface: those with "ndiswan" in
// their name, in any case, are dial-up adapters and are listed, and one of any other name is
// enough to report a LAN. The old results are dropped first, so a failure leaves an empty list and
// no stale adapters.
bool CTcpipOptimizatorNt::DetectAdapters() {
    adapters.clear();
    lanPresent = false;
    CLibRegistry services;
    std::vector<std::string> names;
    if (!services.OpenRead(platform::HKEY_LOCAL_MACHINE, kServices) || !services.EnumSubKeys(names))
        return FailFrom(services);
    for (const std::string& name : names) {
        CLibRegistry tcpip;
        if (!tcpip.OpenRead(platform::HKEY_LOCAL_MACHINE,
                            std::string(kServices) + "\\" + name + "\\Parameters\\Tcpip"))
            continue;
        const int32_t mtu = ReadDword(tcpip, "MTU");
        if (platform::ToLowerAscii(name).find("ndiswan") == std::string::npos) {
            lanPresent = true;
            continue;
        }
        // The display name is kept once for the whole family: for "NdisWan5" it is read from the
        // service "NdisWan". If that key cannot be opened, the adapter is still listed, with an
        // empty name.
        std::string display;
        CLibRegistry family;
        if (family.OpenRead(platform::HKEY_LOCAL_MACHINE,
                            std::string(kServices) + "\\" + WithoutTrailingDigits(name)))
            family.ReadText("DisplayName", display);
        adapters.push_back(std::make_unique<CTcpipAdapter>(CTcpipAdapter{name, display, mtu}));
    }
    return true;
}

bool CTcpipOptimizatorNt::ReadSettings() {
    // Cleared before the key is opened, so that after a failure each setting reads as not set
    // instead of keeping its old value.
    ClearSettings();
    CLibRegistry key;
    if (!key.OpenRead(platform::HKEY_LOCAL_MACHINE, kTcpipParameters))
        return FailFrom(key);
    settings[ReceiveWindow] = ReadDword(key, "TcpWindowSize");
    settings[PmtuDiscovery] = ReadDword(key, "EnablePMTUDiscovery");
    settings[PmtuBlackHoleDetect] = ReadDword(key, "EnablePMTUBHDetect");
    settings[DefaultTtl] = ReadDword(key, "DefaultTTL");
    return true;
}
