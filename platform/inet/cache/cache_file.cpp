#include "platform/inet/cache/cache_file.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/inet/inet_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kNameAttempts = 100;

// getpid() is a system call each time; the number changes only in a child after fork.
pid_t ProcessId() {
    static pid_t pid = [] {
        pthread_atfork(nullptr, nullptr, [] { pid = getpid(); });
        return getpid();
    }();
    return pid;
}

std::string RandomName() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    char text[64];
    std::snprintf(text, sizeof text, "%s%d-%016llx", CacheFile::kTempPrefix,
                  static_cast<int>(ProcessId()), static_cast<unsigned long long>(random()));
    return text;
}

// O_TMPFILE files get their name by their descriptor or through /proc/self/fd (LinkUnnamed);
// without /proc, files are named from the start.
bool CanLinkUnnamed() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Newer kernels let the process that opened an unnamed file link it by its descriptor alone;
// older ones ask for a privilege and answer ENOENT, and then the name under /proc/self/fd
// serves, at the cost of a longer path walk.
std::atomic<bool> linkByDescriptor{true};

bool LinkUnnamed(int fd, const std::string& path) {
    if (linkByDescriptor) {
        if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT)
            return false;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    linkByDescriptor = false;
    return true;
}

} // namespace

CacheFile::~CacheFile() {
    if (temporary_)
        Discard();
    else
        Close();
}

bool CacheFile::OpenEntry(const std::string& path) {
    Close();
    // O_NONBLOCK: a FIFO planted as an entry must not hold the open until a writer comes.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    size_ = static_cast<uint64_t>(info.st_size);
    usedSeconds_ = static_cast<int64_t>(info.st_mtim.tv_sec);
    temporary_ = false;
    return true;
}

bool CacheFile::CreateTemp(const std::string& directory) {
    Close();
    path_.clear();
    if (CanLinkUnnamed()) {
        int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            size_ = 0;
            temporary_ = true;
            return true;
        }
        // A missing directory is the caller's to make; a file system without unnamed files
        // gets named ones.
        if (errno == ENOENT) {
            SetLastError(ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
            return false;
        }
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = directory + "/" + RandomName();
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            path_ = std::move(path);
            size_ = 0;
            temporary_ = true;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    SetLastError(ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
    return false;
}

bool CacheFile::PutAt(const std::string& path, bool replace) {
    if (IsUnnamed())
        return LinkUnnamed(fd_, path);
    if (replace)
        return std::rename(path_.c_str(), path.c_str()) == 0;
    return renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
}

bool CacheFile::ReadTo(std::string& data, size_t want) const {
    size_t have = data.size();
    data.resize(want);
    while (have < want) {
        ssize_t got = pread(fd_, data.data() + have, want - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            data.resize(have);
            return false;
        }
        if (got == 0)
            break;
        have += static_cast<size_t>(got);
    }
    data.resize(have);
    return true;
}

bool CacheFile::Write(std::string_view data) {
    while (!data.empty()) {
        ssize_t done = write(fd_, data.data(), data.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(done));
        size_ += static_cast<uint64_t>(done);
    }
    return true;
}

bool CacheFile::Write(std::string_view first, std::string_view second) {
    iovec pieces[2] = {{const_cast<char*>(first.data()), first.size()},
                       {const_cast<char*>(second.data()), second.size()}};
    ssize_t done = writev(fd_, pieces, 2);
    if (done < 0 && errno != EINTR)
        return false;
    size_t written = done > 0 ? static_cast<size_t>(done) : 0;
    size_ += written;
    // What a short write left is written piece by piece.
    size_t fromFirst = std::min(written, first.size());
    return Write(first.substr(fromFirst)) && Write(second.substr(written - fromFirst));
}

void CacheFile::MarkUsed() const {
    // The modification time of an entry is its last use. On the system clock the file
    // system's own time serves; on a clock a test installed, its time is set, and uses
    // within one of its seconds keep their order by a counter in the sub-second part.
    struct timespec times[2];
    if (OnSystemClock()) {
        times[0].tv_nsec = times[1].tv_nsec = UTIME_NOW;
    } else {
        static std::atomic<long> sequence{0};
        times[0].tv_sec = times[1].tv_sec = Now();
        times[0].tv_nsec = times[1].tv_nsec = sequence++ % 1000000000L;
    }
    futimens(fd_, times);
}

void CacheFile::MarkWritten() const {
    if (!OnSystemClock())
        MarkUsed();
}

bool CacheFile::Close() {
    if (fd_ < 0)
        return true;
    bool closed = close(fd_) == 0;
    fd_ = -1;
    return closed;
}

void CacheFile::Discard() {
    Close();
    if (temporary_ && !path_.empty())
        unlink(path_.c_str());
    temporary_ = false;
}

bool CacheFile::OnSystemClock() {
    return dynamic_cast<const SystemClock*>(&Clock::Current()) != nullptr;
}

bool CacheFile::IsAbandonedTemp(const std::string& name) {
    std::string_view prefix(kTempPrefix);
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    // ".tmp-<pid>-..." names the process writing it.
    long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    return pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

} // namespace platform
