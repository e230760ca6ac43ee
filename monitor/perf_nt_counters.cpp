#include "monitor/perf_nt_counters.h"

CPerfNtCounters::CPerfNtCounters() {
    for (const char* name :
         {"Bytes Received", "Bytes Transmitted", "Bytes Received/Sec", "Bytes Transmitted/Sec"})
        indexes[name] = 0;
}

void CPerfNtCounters::Offer(const std::string& name, platform::DWORD index) {
    auto found = indexes.find(name);
    if (found != indexes.end())
        found->second = index;
}

bool CPerfNtCounters::NameOf(platform::DWORD index, std::string& name) const {
    for (const auto& [key, value] : indexes) {
        if (value == index && index != 0) {
            name = key;
            return true;
        }
    }
    return false;
}

platform::DWORD CPerfNtCounters::IndexOf(const std::string& name) const {
    auto found = indexes.find(name);
    return found == indexes.end() ? 0 : found->second;
}
