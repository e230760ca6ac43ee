#include "platform/base/home.h"

#include "platform/base/private_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr mode_t kPrivateMode = 0700;

struct Warnings {
    std::mutex lock;
    std::set<std::string> paths; // each directory is reported once
    std::vector<std::string> texts;
};

Warnings& TheWarnings() {
    static Warnings warnings;
    return warnings;
}

void Warn(const std::string& path, const std::string& text) {
    Warnings& warnings = TheWarnings();
    std::lock_guard guard(warnings.lock);
    if (!warnings.paths.insert(path).second)
        return;
    warnings.texts.push_back(text);
    std::fprintf(stderr, "tarnwick: %s\n", text.c_str());
}

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string DefaultHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/tarnwick";
    const char* user = std::getenv("HOME");
    return std::string(user && *user ? user : "/tmp") + "/.local/share/tarnwick";
}

// mkdir -p with mode 0700 for the directories it creates.
void MakeDirs(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        mkdir(part.c_str(), kPrivateMode);
        if (slash == std::string::npos)
            break;
    }
}

// Gives one existing directory of this user mode 0700. The check and the change go through
// one descriptor, so a directory swapped in between is never the one changed. With
// keepWhenOthersMayWrite a directory that others may write to keeps its mode: made private,
// it would hide that files in it may be theirs.
void MakePrivate(const std::string& path, bool keepWhenOthersMayWrite = false) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // whoever uses the path next reports why it cannot
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return;
    }
    if (info.st_uid != ::geteuid()) {
        Warn(path, "The directory '" + path + "' belongs to another user (uid " +
                       std::to_string(info.st_uid) + "); its mode " + OctalMode(info.st_mode) +
                       " is left as it is. Set TARNWICK_HOME to a directory of your own.");
    } else if (keepWhenOthersMayWrite && (info.st_mode & 022) != 0) {
        // Left for the user to look at: HomeRefusal() says why the home is not used.
    } else if ((info.st_mode & 07777) != kPrivateMode && ::fchmod(fd, kPrivateMode) != 0) {
        Warn(path, "Could not make the directory '" + path +
                       "' private (chmod 700): " + std::strerror(errno));
    }
    ::close(fd);
}

std::string StripTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

void MakePrivateDir(const std::string& path) {
    MakeDirs(path);
    MakePrivate(path);
}

std::vector<std::string> HomeWarnings() {
    Warnings& warnings = TheWarnings();
    std::lock_guard guard(warnings.lock);
    return warnings.texts;
}

std::string HomeDir() {
    const char* configured = std::getenv("TARNWICK_HOME");
    std::string home = StripTrailingSlash(configured && *configured ? configured : DefaultHome());
    MakeDirs(home);
    MakePrivate(home, true);
    return home;
}

std::string HomeRefusal() {
    const std::string home = HomeDir();
    const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ""; // whoever uses the home next reports why it cannot
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!known)
        return "";
    if (info.st_uid != ::geteuid())
        return "The home '" + home + "' belongs to another user (uid " +
               std::to_string(info.st_uid) +
               "), so it is not used: the files in it may be theirs. Set TARNWICK_HOME to a "
               "directory of your own.";
    if ((info.st_mode & 022) != 0)
        return "The home '" + home + "' can be changed by other users (mode " +
               OctalMode(info.st_mode) +
               "), so it is not used: files they put there would be taken as yours. Check "
               "that the files in it are yours, then make it private with: chmod 700 " +
               ShellQuoted(home);
    return "";
}

std::string HomeSubdir(const std::string& name) {
    std::string home = HomeDir();
    // Each level below the home is made (and kept) private, not only the last one.
    for (size_t slash = name.find('/');; slash = name.find('/', slash + 1)) {
        std::string dir = home + "/" + name.substr(0, slash);
        mkdir(dir.c_str(), kPrivateMode);
        MakePrivate(dir);
        if (slash == std::string::npos)
            return dir;
    }
}

} // namespace platform
