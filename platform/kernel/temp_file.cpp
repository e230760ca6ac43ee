#include "platform/kernel/file.h"

#include "platform/base/error.h"
#include "platform/kernel/errno_error.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::string TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    if (path.back() != '/')
        path += '/';
    return path;
}

std::string CreateTempFile(const std::string& prefix, const std::string& dir) {
    // The prefix names the file, it must not lead it into another directory.
    if (prefix.find('/') != std::string::npos || prefix.find('\0') != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    std::string path = dir.empty() ? TempDirectory() : dir;
    if (path.back() != '/')
        path += '/';
    path += prefix + "XXXXXX.tmp";
    // mkstemps picks a name nobody has and creates the file with mode 0600.
    int fd = mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        detail::SetLastErrorFromErrno(errno);
        return {};
    }
    close(fd);
    return path;
}

} // namespace platform
