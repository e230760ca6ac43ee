/*
 * Turns POSIX file calls into functions that return false or an empty string on failure and leave
 * the reason in the thread's last error. A failed system call goes through errno, which has to be
 * read before another call overwrites it; conditions found by the code itself set an error
 * directly. The queries use stat, so they follow symbolic links. MoveFile falls back on CopyFile
 * and DeleteFile, and CreateDirectories lets DirectoryExists give the final answer.
 */
#include "platform/kernel/file.h"

#include "platform/base/error.h"
#include "platform/kernel/errno_error.h"

#include <cstdio>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using detail::FailWithErrno;

bool FileExists(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return FailWithErrno();
    if (S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return FailWithErrno();
    if (!S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

bool GetFileSize(const std::string& path, uint64_t& size) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return FailWithErrno();
    if (S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& data) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FailWithErrno();
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first because close may change errno.
            int err = errno;
            close(fd);
            detail::SetLastErrorFromErrno(err);
            return false;
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    data = std::move(content);
    return true;
}

bool DeleteFile(const std::string& path) {
    if (unlink(path.c_str()) != 0)
        return FailWithErrno();
    return true;
}

bool MoveFile(const std::string& from, const std::string& to) {
    // Like the program expects of a move, an existing target is never replaced.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV) {
        // Another file system: copy, then remove the original only once the copy is whole.
        if (CopyFile(from, to, true))
            return DeleteFile(from);
        // CopyFile's code for an existing target is mapped to the one the other paths of this
        // function give.
        if (GetLastError() == ERROR_FILE_EXISTS)
            SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return FailWithErrno();
    // The file system cannot refuse to replace: link (which never replaces) and unlink.
    if (link(from.c_str(), to.c_str()) == 0)
        return DeleteFile(from);
    if (errno == EEXIST)
        return FailWithErrno();
    // Reached when link fails for another reason, as it does for directories. lstat does not
    // follow links, so even a dangling symbolic link at the target counts as existing.
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (rename(from.c_str(), to.c_str()) != 0)
        return FailWithErrno();
    return true;
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Starting at 1 skips a leading slash: "/a/b" tries "/a", then "/a/b" once find returns npos.
    // For "a//b" the middle part "a/" is skipped because it ends in a slash.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0777) != 0 &&
            errno != EEXIST)
            return FailWithErrno();
        if (slash == std::string::npos)
            break;
    }
    // EEXIST also arises when a plain file has the name, so only this check proves that the result
    // is a directory.
    return DirectoryExists(path);
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) {
        detail::SetLastErrorFromErrno(errno);
        return {};
    }
    return buffer;
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length < 0) {
        detail::SetLastErrorFromErrno(errno);
        return {};
    }
    // readlink cuts long paths silently and adds no terminator, so a completely filled buffer is
    // treated as cut.
    if (static_cast<size_t>(length) == sizeof buffer) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return {};
    }
    return std::string(buffer, static_cast<size_t>(length));
}

} // namespace platform
