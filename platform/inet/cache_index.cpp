#include "platform/inet/cache_index.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// "TWINDEX 1 <state> <bytes> <entries>\n", numbers padded to a fixed width so that every
// write covers the whole file; state 'c' is a saved total, 'b' a change under way.
constexpr const char* kFormat = "TWINDEX 1 %c %020" PRIu64 " %020" PRIu64 "\n";
constexpr size_t kRecordSize = 8 + 2 + 2 + 21 + 21;

bool Parse(const char* text, size_t size, char& state, CacheIndex::Totals& totals) {
    if (size != kRecordSize || text[size - 1] != '\n')
        return false;
    std::string record(text, size);
    char check[kRecordSize + 1];
    if (std::sscanf(record.c_str(), "TWINDEX 1 %c %" SCNu64 " %" SCNu64, &state, &totals.bytes,
                    &totals.entries) != 3)
        return false;
    // Only the exact form this program writes counts: no signs, spaces or other widths.
    std::snprintf(check, sizeof check, kFormat, state, totals.bytes, totals.entries);
    return record == check;
}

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

} // namespace

CacheIndex::CacheIndex(const std::string& directory) {
    fd_ = OpenIndex(directory + "/" + kName);
    if (fd_ < 0)
        return;
    int locked = 0;
    do
        locked = flock(fd_, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    char text[kRecordSize + 1];
    ssize_t got = pread(fd_, text, sizeof text, 0);
    char state = 0;
    valid_ = got > 0 && Parse(text, static_cast<size_t>(got), state, totals_) && state == 'c';
}

CacheIndex::~CacheIndex() {
    if (fd_ >= 0)
        close(fd_); // releases the lock
}

void CacheIndex::Begin() {
    Write('b', totals_);
}

void CacheIndex::Save(const Totals& totals) {
    if (Write('c', totals)) {
        totals_ = totals;
        valid_ = true;
    }
}

bool CacheIndex::Write(char state, const Totals& totals) {
    if (fd_ < 0)
        return false;
    char text[kRecordSize + 1];
    std::snprintf(text, sizeof text, kFormat, state, totals.bytes, totals.entries);
    return pwrite(fd_, text, kRecordSize, 0) == static_cast<ssize_t>(kRecordSize);
}

} // namespace platform
