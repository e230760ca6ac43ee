#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

/// What one line of a hosts file says, as far as this program cares.
struct CHostLine {
    enum class Kind {
        Other,   ///< empty, a comment, or anything that is no address line
        Foreign, ///< an address line that someone else wrote
        Entry,   ///< an address line this program wrote (its marker comment)
    };
    Kind kind = Kind::Other;
    std::string address;
    std::string host;
    /// The date of an entry at 00:00:00 local time; 0 when it cannot be read.
    std::time_t time = 0;
    /// Every name a foreign line maps (the host and its aliases, up to a comment).
    std::vector<std::string> names;
};

/// Classifies one line (without its "\n"; a "\r" before it counts as white space).
CHostLine ParseHostLine(std::string_view line);
