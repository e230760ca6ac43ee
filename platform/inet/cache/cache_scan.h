#pragma once

#include "platform/inet/cache/cache_index.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

/// What a look at every file of a cache directory finds: the entries (regular files named
/// "*.entry"; links and anything else planted under such a name are not entries) with their
/// sizes and last uses, and their totals. Temporary files of processes that have ended are
/// removed on the way.
struct CacheScan {
    struct File {
        std::string name;
        uint64_t size = 0;
        int64_t usedNs = 0; ///< last use, nanoseconds
    };

    std::vector<File> files;
    CacheIndex::Totals totals;

    static CacheScan Of(const std::string& directory);
    /// True for the name of an entry file.
    static bool IsEntryName(const std::string& name);
};

} // namespace platform
