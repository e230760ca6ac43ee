/*
 * Goes through a cache directory in one pass, adding each accepted file to the list and to the
 * totals together, so that the two agree.
 */
#include "platform/inet/cache/cache_scan.h"

#include "platform/inet/cache/cache_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kEntrySuffix = ".entry";

} // namespace

bool CacheScan::IsEntryName(const std::string& name) {
    // Strictly longer: a name that is nothing but the suffix is no entry.
    return name.size() > kEntrySuffix.size() &&
           name.compare(name.size() - kEntrySuffix.size(), kEntrySuffix.size(), kEntrySuffix) == 0;
}

CacheScan CacheScan::Of(const std::string& directory) {
    CacheScan scan;
    DIR* dir = opendir(directory.c_str());
    // A directory that cannot be opened looks like an empty one.
    if (!dir)
        return scan;
    int dirFd = dirfd(dir);
    while (dirent* item = readdir(dir)) {
        std::string name = item->d_name;
        if (CacheFile::IsAbandonedTemp(name)) {
            unlinkat(dirFd, name.c_str(), 0);
            continue;
        }
        struct stat info {};
        // A file that vanished since readdir() fails here and is passed over.
        if (!IsEntryName(name) || fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        // The modification time serves as last use: 2 s and 5 ns give 2000000005.
        int64_t used =
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        scan.files.push_back({std::move(name), static_cast<uint64_t>(info.st_size), used});
        scan.totals.bytes += static_cast<uint64_t>(info.st_size);
        ++scan.totals.entries;
    }
    closedir(dir);
    return scan;
}

} // namespace platform
