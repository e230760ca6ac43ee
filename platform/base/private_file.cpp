/*
 * Turns a file's status into a sentence that refuses its use, or into an empty string. The
 * descriptor form only runs fstat and hands the result to the status form, which checks type,
 * owner and mode in that order; the first failure gives the text.
 */
#include "platform/base/private_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string ShellQuoted(const std::string& path) {
    std::string quoted = "'";
    // A quote cannot stand inside single quotes, so it ends the quoting, is added escaped, and
    // quoting starts again: a'b becomes 'a'\''b'.
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string PrivateFileProblem(int fd, const std::string& what, const std::string& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return "The " + what + " '" + path + "' cannot be examined: " + std::strerror(errno);
    return PrivateFileProblem(info, what, path);
}

std::string PrivateFileProblem(const struct stat& info, const std::string& what,
                               const std::string& path) {
    const std::string named = "The " + what + " '" + path + "'";
    if (!S_ISREG(info.st_mode))
        return named + " is not a regular file, so it is not used";
    if (info.st_uid != ::geteuid())
        return named + " belongs to another user (uid " + std::to_string(info.st_uid) +
               "), so it is not used. Remove it if you did not put it there";
    // Modes 0600 and 0400 pass; 0640 leaves 040 and fails.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return named + " can be read or changed by other users (mode " + mode +
               "), so it is not used. Make it private with: chmod 600 " + ShellQuoted(path);
    }
    return "";
}

} // namespace platform
