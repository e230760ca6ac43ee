#pragma once

#include <string>
#include <vector>

// Where all state of one Tarnwick world lives.
namespace platform {

/// TARNWICK_HOME, else $XDG_DATA_HOME/tarnwick, else ~/.local/share/tarnwick; made private
/// (MakePrivateDir) on every call, except a home that others may write to, which keeps its
/// mode (HomeRefusal). No trailing "/".
std::string HomeDir();

/// Why the home must not be used, or "" when it may: it belongs to another user, or others
/// may write to it (group or other write permission, sticky or not), so the files in it may
/// be theirs. The text says how to put it right. Looked at anew on every call.
std::string HomeRefusal();

/// A directory below the home (e.g. "run", "run/windows"); it and every directory between
/// it and the home are made private (MakePrivateDir).
std::string HomeSubdir(const std::string& name);

/// Creates `path` with mode 0700 when it is missing (its missing parents too), and gives an
/// existing directory of this user mode 0700. A directory that belongs to another user is
/// left as it is and reported once through HomeWarnings().
void MakePrivateDir(const std::string& path);

/// What the home could not put right so far in this process (a directory of another user
/// left open), one text each, in the order found. Each is also written once to stderr.
std::vector<std::string> HomeWarnings();

} // namespace platform
