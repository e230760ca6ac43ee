#include "platform/window/process_identity.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform {

uint64_t ProcessIdentity::StartTime(int pid) {
    if (pid <= 0)
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The command name in parentheses may hold spaces; the fields after it are plain.
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // After the name: state is field 3, start time field 22 of the whole line.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field))
            return 0;
    }
    return std::strtoull(field.c_str(), nullptr, 10);
}

uint64_t ProcessIdentity::OwnStartTime() {
    // Kept per process id, so that a forked child does not go on with its parent's.
    static std::atomic<int> cachedPid{0};
    static std::atomic<uint64_t> cached{0};
    int pid = getpid();
    if (cachedPid.load() != pid) {
        cached = StartTime(pid);
        cachedPid = pid;
    }
    return cached.load();
}

bool ProcessIdentity::IsAlive(int pid, uint64_t startTime) {
    if (pid == getpid())
        return startTime == OwnStartTime();
    return startTime != 0 && StartTime(pid) == startTime;
}

} // namespace platform
