#include "platform/base/home.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace platform {
namespace {

std::string DefaultHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/tarnwick";
    const char* user = std::getenv("HOME");
    return std::string(user && *user ? user : "/tmp") + "/.local/share/tarnwick";
}

// mkdir -p with mode 0700 for the directories it creates.
void MakeDirs(const std::string& path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        mkdir(part.c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}

std::string StripTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string HomeDir() {
    const char* configured = std::getenv("TARNWICK_HOME");
    std::string home = StripTrailingSlash(configured && *configured ? configured : DefaultHome());
    MakeDirs(home);
    return home;
}

std::string HomeSubdir(const std::string& name) {
    std::string dir = HomeDir() + "/" + name;
    MakeDirs(dir);
    return dir;
}

} // namespace platform
