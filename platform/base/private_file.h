#pragma once

#include <string>
#include <sys/stat.h>

namespace platform {

/// Why the open file `fd` must not be used, or "" when it may. `what` names the file in the
/// text ("registry database", "key file"), `path` is where it lies. A file of the home that
/// another user owns, or that others may read or change, may have been put there or be
/// watched by them: only a regular file of this user with no access for group and others
/// passes. The check runs on the descriptor, so it is the file that is read which passes.
std::string PrivateFileProblem(int fd, const std::string& what, const std::string& path);
/// The same judgement of a file's status as lstat or fstat gave it, for a file that must
/// not be opened (one that another library of this process keeps open and locked: closing
/// any descriptor of a file drops every lock the process holds on it).
std::string PrivateFileProblem(const struct stat& info, const std::string& what,
                               const std::string& path);

/// The path in single quotes, as a shell takes it whatever characters it holds.
std::string ShellQuoted(const std::string& path);

} // namespace platform
