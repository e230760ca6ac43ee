/*
 * Sorts the arguments into the caller's own flags, the shared options and a script path, which
 * OpenScript later turns into a descriptor.
 */
#include "peers/common/stand_in_command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

CStandInCommandLine::CStandInCommandLine(const char* program, std::vector<std::string> ownFlags,
                                         Usage usage)
    : program(program), ownFlags(std::move(ownFlags)), usage(usage) {}

bool CStandInCommandLine::Parse(int argc, char** argv, int& status) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Own flags are matched first, so one named like a shared option would hide it.
        if (std::find(ownFlags.begin(), ownFlags.end(), arg) != ownFlags.end()) {
            flags.insert(arg);
        } else if (arg == "--register") {
            registerOnly = true;
        } else if (arg == "--script" && i + 1 < argc) {
            script = argv[++i];
        } else {
            // A final "--script" with no file name after it also ends here, with status 2.
            usage(arg == "--help" ? stdout : stderr);
            status = arg == "--help" ? 0 : 2;
            return false;
        }
    }
    return true;
}

bool CStandInCommandLine::OpenScript(int& fd) const {
    fd = script.empty() ? 0 : open(script.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::perror(script.c_str());
    return fd >= 0;
}

std::string CStandInCommandLine::SelfPath() const {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<size_t>(got)) : program;
}
