/*
 * Wraps the platform's ICMP echo calls behind one check, made in the constructor, that this
 * process can open an echo handle. If it cannot, Open gives null, Close gives false and SendEcho
 * gives 0. The object keeps no list of the handles it opens, so the caller must close each one.
 */
#include "diagnose/icmp.h"

namespace {

// The position is the status minus IP_STATUS_BASE, so the order is fixed: 11010 finds entry 10,
// "Request Timed Out".
constexpr const char* kStatusTexts[] = {
    "OK",
    "Buffer too small",
    "Dest Net Unreachable",
    "Dest Host Unreachable",
    "Dest Prot Unreachable",
    "Dest Port Unreachable",
    "No Resources",
    "Bad IP Option",
    "Hardware Error",
    "Packet Too Big",
    "Request Timed Out",
    "Bad Request",
    "Bad Route",
    "TTL Expired Transit",
    "TTL Expired Re-Assembly",
    "Parameter Problem",
    "Source Quench",
    "Option Too Large",
    "Bad Destination",
    "Address Deleted",
    "Spec MTU Change",
    "MTU Change",
    "Unload",
};

} // namespace

CIcmp::CIcmp() {
    // The service is there when this process may open an echo socket at all (a raw socket,
    // or a ping socket that ping_group_range allows).
    platform::IcmpHandle probe = platform::IcmpCreateFile();
    loaded = probe != nullptr;
    platform::IcmpCloseHandle(probe);
}

platform::IcmpHandle CIcmp::Open() const {
    return loaded ? platform::IcmpCreateFile() : nullptr;
}

bool CIcmp::Close(platform::IcmpHandle handle) const {
    return loaded && platform::IcmpCloseHandle(handle);
}

void CIcmp::Cancel(platform::IcmpHandle handle) const {
    platform::IcmpCancel(handle);
}

platform::DWORD CIcmp::SendEcho(platform::IcmpHandle handle, uint32_t address, const void* data,
                                uint16_t size, const platform::IpOptionInformation* options,
                                void* reply, platform::DWORD replySize,
                                platform::DWORD timeoutMs) const {
    if (!loaded)
        return 0;
    return platform::IcmpSendEcho(handle, address, data, size, options, reply, replySize,
                                  timeoutMs);
}

std::string CIcmp::StatusText(platform::DWORD status) {
    const platform::DWORD count = sizeof kStatusTexts / sizeof kStatusTexts[0];
    // Both bounds are checked before the subtraction, which is unsigned and would wrap for a
    // smaller status. With 23 texts, 11022 is the last one accepted.
    if (status < platform::IP_STATUS_BASE || status >= platform::IP_STATUS_BASE + count)
        return {};
    return kStatusTexts[status - platform::IP_STATUS_BASE];
}
