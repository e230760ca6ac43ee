#include "download/task/dm_local_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CDmLocalFile::~CDmLocalFile() {
    Close();
}

bool CDmLocalFile::Fail(int error) {
    errorCode = error;
    errorText = std::strerror(error);
    return false;
}

bool CDmLocalFile::Open(const std::string& filePath, bool truncate, uint64_t& fileLength) {
    Close();
    path = filePath;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Fail(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        Close();
        return Fail(error);
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        const int error = errno;
        Close();
        return Fail(error);
    }
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
        const int error = errno;
        Close();
        return Fail(error);
    }
    length = static_cast<uint64_t>(end);
    fileLength = length;
    return true;
}

bool CDmLocalFile::Recreate() {
    uint64_t ignored = 0;
    return Open(path, true, ignored);
}

bool CDmLocalFile::Append(const void* data, size_t size) {
    if (fd < 0)
        return Fail(EBADF);
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t count = ::write(fd, bytes + done, size - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return Fail(count < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(count);
        length += static_cast<uint64_t>(count);
    }
    if (flushEachWrite && fdatasync(fd) != 0)
        return Fail(errno);
    return true;
}

bool CDmLocalFile::Truncate(uint64_t size) {
    if (fd < 0)
        return Fail(EBADF);
    if (size >= length)
        return true;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0)
        return Fail(errno);
    length = size;
    return true;
}

void CDmLocalFile::Close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool CDmLocalFile::SetTimes(std::time_t time) {
    if (fd < 0)
        return Fail(EBADF);
    const timespec times[2] = {{time, 0}, {time, 0}};
    if (futimens(fd, times) != 0)
        return Fail(errno);
    return true;
}

bool TruncateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ftruncate(fd, 0) == 0;
    ::close(fd);
    return ok;
}
