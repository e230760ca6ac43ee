#include "prefetch/loaders/loader_temp_file.h"

#include "platform/base/error.h"
#include "platform/kernel/file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string CLoaderTempFile::PickName() {
    std::string path = platform::CreateTempFile(kPrefix);
    return path.empty() ? FallbackName() : path;
}

std::string CLoaderTempFile::FallbackName() {
    static std::atomic<uint32_t> counter{0};
    const uint32_t number = (static_cast<uint32_t>(getpid()) * 1000u + ++counter) % 100000000u;
    char name[64];
    std::snprintf(name, sizeof name, "%s%08u.tmp", kPrefix, number);
    return platform::TempDirectory() + name;
}

int CLoaderTempFile::CreateForWriting(std::string& path) {
    if (path.empty())
        path = PickName();
    for (int attempt = 1;; ++attempt) {
        int fd = OpenOne(path);
        if (fd >= 0)
            return fd;
        if (attempt >= kCreateAttempts)
            return -1;
        // The name is unusable: leave no file of ours behind and take another one. A link or
        // a file of someone else is only unlinked, never written.
        ::unlink(path.c_str());
        path = PickName();
    }
}

int CLoaderTempFile::OpenOne(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        platform::SetLastError(platform::ErrorFromErrno(errno));
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        platform::SetLastError(platform::ERROR_ACCESS_DENIED);
        return -1;
    }
    // Emptied only once it is known to be ours.
    if (::ftruncate(fd, 0) != 0) {
        platform::SetLastError(platform::ErrorFromErrno(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}
