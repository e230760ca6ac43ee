#include "platform/inet/cache/cache_index_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The index file, opened without following a link; something else planted under its name
// is removed once and the file created anew.
int OpenIndex(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat info {};
        if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            return fd;
        if (fd >= 0)
            close(fd);
        if (unlink(path.c_str()) != 0 && rmdir(path.c_str()) != 0)
            return -1;
    }
    return -1;
}

bool LockFile(int fd, int operation) {
    int result = 0;
    do
        result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

CacheIndexFile::~CacheIndexFile() {
    Close();
}

bool CacheIndexFile::Lock() {
    // Twice: the second time with the file opened anew after the first found it replaced.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (fd_ < 0 && !Open())
            return false;
        if (!LockFile(fd_, LOCK_EX)) {
            Close();
            return false;
        }
        if (Fits())
            return true;
        Close();
    }
    return false;
}

void CacheIndexFile::Unlock() {
    if (fd_ >= 0)
        LockFile(fd_, LOCK_UN);
}

bool CacheIndexFile::Open() {
    fd_ = OpenIndex(path_);
    return fd_ >= 0;
}

// Under the file lock: the file is still the one under the name (not removed, say with the
// cache directory) and holds exactly one record's bytes, so the mapping can be read and
// written without a fault. A file of another size holds no valid record: it is made the
// right size, its zeros read as damaged, and the next save writes a good record.
bool CacheIndexFile::Fits() {
    struct stat info {};
    if (fstat(fd_, &info) != 0 || info.st_nlink == 0)
        return false;
    if (static_cast<size_t>(info.st_size) != kRecordSize) {
        if (ftruncate(fd_, 0) != 0 || ftruncate(fd_, kRecordSize) != 0)
            return false;
    }
    if (!map_) {
        void* map = mmap(nullptr, kRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (map == MAP_FAILED)
            return false;
        map_ = static_cast<char*>(map);
    }
    return true;
}

void CacheIndexFile::Close() {
    if (map_)
        munmap(map_, kRecordSize);
    map_ = nullptr;
    if (fd_ >= 0)
        close(fd_); // releases the file lock
    fd_ = -1;
}

} // namespace platform
