#pragma once

#include <string>

// Where all state of one Tarnwick world lives.
namespace platform {

/// TARNWICK_HOME, else $XDG_DATA_HOME/tarnwick, else ~/.local/share/tarnwick; created with
/// mode 0700 on first use. No trailing "/".
std::string HomeDir();

/// A directory below the home (e.g. "run", "cache"), created with mode 0700 when missing.
std::string HomeSubdir(const std::string& name);

} // namespace platform
