#pragma once

#include <string>
#include <vector>

// Where all state of one Tarnwick world lives.
namespace platform {

/// TARNWICK_HOME, else $XDG_DATA_HOME/tarnwick, else ~/.local/share/tarnwick; made private
/// (MakePrivateDir) on every call. No trailing "/".
std::string HomeDir();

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
