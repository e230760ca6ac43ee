#include "download/task/dm_claim.h"

#include "platform/base/home.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A lock file replaced between its opening and its locking is opened again; more than a
/// few rounds means something keeps replacing it, and the claim is not taken.
constexpr int kOpenRounds = 4;

bool SameFile(int fd, const std::string& path) {
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

CDmClaim::~CDmClaim() {
    Release();
}

std::string CDmClaim::LockPath(int32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "/%08d.lock", id);
    return platform::HomeSubdir("run/download") + name;
}

bool CDmClaim::TryTake(int32_t id) {
    if (fd >= 0)
        return true;
    const std::string path = LockPath(id);
    for (int round = 0; round < kOpenRounds; ++round) {
        const int file = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0)
            return false;
        if (flock(file, LOCK_EX | LOCK_NB) != 0) {
            close(file);
            return false;
        }
        // The lock counts only on the file that the path names now.
        if (SameFile(file, path)) {
            fd = file;
            return true;
        }
        close(file);
    }
    return false;
}

void CDmClaim::Release() {
    if (fd < 0)
        return;
    close(fd);
    fd = -1;
}

bool CDmClaim::IsTaken(int32_t id) {
    const std::string path = LockPath(id);
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return false; // never claimed
    const bool taken = flock(file, LOCK_SH | LOCK_NB) != 0;
    close(file);
    return taken;
}
