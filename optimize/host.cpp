#include "optimize/host.h"

#include "platform/base/clock.h"

#include <cstdio>

namespace {

constexpr std::time_t kSecondsPerDay = 86400;
constexpr int kAddressWidth = 15;

/// The entry's date as month/day/year in local time, C digits whatever the locale.
std::string FormatEntryDate(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900);
    return text;
}

} // namespace

CHost CHost::MakeEntry(const std::string& host, const std::string& address, std::time_t time) {
    CHost entry;
    entry.isEntry = true;
    entry.host = host;
    entry.address = address;
    entry.time = time == 0 ? platform::Now() : time;
    return entry;
}

CHost CHost::MakeRaw(const std::string& text, const std::string& ending) {
    CHost raw;
    raw.text = text;
    raw.ending = ending;
    raw.time = platform::Now();
    return raw;
}

void CHost::SetAddress(const std::string& newAddress) {
    isEntry = true;
    address = newAddress;
    ending = "\n";
    Touch();
}

void CHost::Touch() {
    time = platform::Now();
}

std::string CHost::LineText() const {
    if (!isEntry)
        return text;
    std::string padded = address;
    if (padded.size() < kAddressWidth)
        padded.append(kAddressWidth - padded.size(), ' ');
    return padded + "  " + host + " #" + kMarker + ":" + FormatEntryDate(time);
}

bool CHost::IsObsolete(int periodDays) const {
    if (!isEntry)
        return false;
    const std::time_t age = platform::Now() - time;
    return age / kSecondsPerDay >= periodDays;
}
