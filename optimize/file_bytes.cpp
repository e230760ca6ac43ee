#include "optimize/file_bytes.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace file_bytes {

bool WriteFromStart(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote =
            pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool ReadFromStart(int fd, std::string& data) {
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        data.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

} // namespace file_bytes
