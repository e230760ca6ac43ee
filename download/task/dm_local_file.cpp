/*
 * Writes a data file through one descriptor whose position stays at the end of the file, with
 * length kept in step. Open() sets both, Append() moves both forward and Truncate() moves both
 * back, while CountSame() reads without touching the position. Failures record a code and a text
 * for the caller; running into the free-space reserve is flagged separately, so it can be told
 * from an error of the system.
 */
#include "download/task/dm_local_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

CDmLocalFile::~CDmLocalFile() {
    Close();
}

// The result is false every time, so callers can return it directly. Clearing reserveReached keeps
// that flag for the reserve alone.
bool CDmLocalFile::Fail(int error) {
    reserveReached = false;
    errorCode = error;
    errorText = std::strerror(error);
    return false;
}

bool CDmLocalFile::Open(const std::string& filePath, bool truncate, uint64_t& fileLength) {
    Close();
    path = filePath;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Fail(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        Close();
        return Fail(error);
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        // errno is saved first because closing the descriptor may change it.
        const int error = errno;
        Close();
        return Fail(error);
    }
    // Besides measuring the file, the seek puts the position where the first Append() must write.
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
    // Open() receives a reference to the member path itself, so it must not clear path before
    // using it.
    return Open(path, true, ignored);
}

bool CDmLocalFile::Append(const void* data, size_t size) {
    if (fd < 0)
        return Fail(EBADF);
    // RoomFor() has already stored the code and text; going through Fail() here would clear the
    // flag again.
    reserveReached = !RoomFor(size);
    if (reserveReached)
        return false;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    // write() may take only part of the data. If 60 of 100 bytes go in before the disk fills,
    // length grows by 60 and matches the file, so a resume starts at the right place.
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

namespace {

constexpr uint64_t kMaxReserve = 256ull << 20;

/// "2.4 MB", "512 KB": one decimal, the same under every locale.
std::string SizeText(uint64_t bytes) {
    const bool mega = bytes >= (1ull << 20);
    const uint64_t unit = mega ? (1ull << 20) : 1024;
    // Whole tenths, rounded down, avoid the locale's decimal sign: 1572864 bytes give 15, shown as
    // "1.5 MB".
    const uint64_t tenths = bytes * 10 / unit;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
           (mega ? " MB" : " KB");
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/d/a.bin" gives "/d", "/a.bin" gives "/", and a bare name gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

uint64_t CDmLocalFile::FreeSpaceReserve(uint64_t total) {
    // The cap takes over at 5 GB: a 2 GB disk keeps about 102 MB free, a 100 GB disk 256 MB.
    return std::min(total / 20, kMaxReserve);
}

bool CDmLocalFile::RoomFor(size_t size) {
    struct statvfs disk {};
    if (fd < 0 || fstatvfs(fd, &disk) != 0 || disk.f_frsize == 0)
        return true;
    const uint64_t total = static_cast<uint64_t>(disk.f_blocks) * disk.f_frsize;
    const uint64_t available = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    const uint64_t reserve = FreeSpaceReserve(total);
    // The first test keeps the unsigned subtraction from wrapping. With 300 MB available and a
    // reserve of 256 MB, up to 44 MB more fits.
    if (available >= reserve && available - reserve >= size)
        return true;
    errorCode = ENOSPC;
    errorText = "The disk of '" + FolderOf(path) + "' has " + SizeText(available) +
                " free, and downloads leave " + SizeText(reserve) +
                " of it free (5% of the disk, at most 256 MB), so the download stopped with " +
                std::to_string(length) +
                " bytes kept. Make room there, or choose another data directory, and start "
                "the task again: it goes on from where it stopped";
    return false;
}

int64_t CDmLocalFile::CountSame(uint64_t offset, const char* data, size_t size) {
    if (fd < 0)
        return Fail(EBADF) ? 0 : -1;
    char here[16384];
    size_t same = 0;
    while (same < size) {
        const size_t chunk = std::min(size - same, sizeof here);
        // pread() leaves the write position alone, so an Append() afterwards still lands at the
        // end.
        const ssize_t got = ::pread(fd, here, chunk, static_cast<off_t>(offset + same));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Fail(errno) ? 0 : -1;
        if (got == 0)
            break;
        const auto count = static_cast<size_t>(got);
        const auto differs = std::mismatch(here, here + count, data + same).first;
        // Adds only the equal bytes before the first difference: one at byte 17000 counts 16384
        // and then 616.
        same += static_cast<size_t>(differs - here);
        if (differs != here + count)
            break;
    }
    return static_cast<int64_t>(same);
}

bool CDmLocalFile::Truncate(uint64_t size) {
    if (fd < 0)
        return Fail(EBADF);
    // ftruncate() with a larger size would lengthen the file with zeros, so this case changes
    // nothing.
    if (size >= length)
        return true;
    // Cutting does not move the position; without the seek the next write would leave a gap of
    // zeros.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0)
        return Fail(errno);
    length = size;
    return true;
}

void CDmLocalFile::Close() {
    if (fd >= 0)
        ::close(fd);
    // Makes a second Close() harmless; path, length and the last error stay readable.
    fd = -1;
}

bool CDmLocalFile::SetTimes(std::time_t time) {
    if (fd < 0)
        return Fail(EBADF);
    // A later write would set the modification time anew, so this belongs after the last Append().
    const timespec times[2] = {{time, 0}, {time, 0}};
    if (futimens(fd, times) != 0)
        return Fail(errno);
    return true;
}

bool TruncateFile(const std::string& path) {
    // Without O_CREAT a missing file fails here instead of appearing empty.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ftruncate(fd, 0) == 0;
    ::close(fd);
    return ok;
}
