#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace twdl {

/// What `twdl add` was asked to do.
struct AddOptions {
    std::string url;
    std::string directory;
    std::string output;
    std::string user;
    std::string listFile; ///< -i FILE: one URL a line ("-": standard input)
    std::time_t at = 0; ///< 0: at once
    int retries = -1;   ///< -1: the setting "DM retry count"
    bool zip = false;
};

/// Reads `add [OPTIONS] URL [DIR]` (args[0] is "add"); false with the reason otherwise.
bool ParseAddOptions(const std::vector<std::string>& args, AddOptions& options,
                     std::string& problem);

/// A local time "YYYY-MM-DD HH:MM" (seconds optional); false when it is not one.
bool ParseLocalTime(const std::string& text, std::time_t& time);

} // namespace twdl
