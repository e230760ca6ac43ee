#pragma once

#include "platform/inet/cache/url_cache.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace tw::test {

/// Checks the cache's recorded running total ("<dir>/.index") against the entry files the
/// test counts itself: a saved record (not one left mid-change) holding their bytes and
/// number. Entries still on their way to the files are put in place first.
inline void ExpectTotalsRight(const platform::UrlCache& cache) {
    const uint64_t total = cache.TotalSize();
    uint64_t bytes = 0, entries = 0;
    for (const auto& file : std::filesystem::directory_iterator(cache.Directory())) {
        std::string name = file.path().filename().string();
        if (file.is_regular_file() && !file.is_symlink() && name.size() > 6 &&
            name.compare(name.size() - 6, 6, ".entry") == 0) {
            bytes += file.file_size();
            ++entries;
        }
    }
    std::ifstream in(cache.Directory() + "/.index");
    std::string record((std::istreambuf_iterator<char>(in)), {});
    char state = 0;
    uint64_t recordedBytes = 0, recordedEntries = 0;
    ASSERT_EQ(std::sscanf(record.c_str(), "TWINDEX 1 %c %" SCNu64 " %" SCNu64, &state,
                          &recordedBytes, &recordedEntries),
              3)
        << record;
    EXPECT_EQ(state, 'c') << record;
    EXPECT_EQ(recordedBytes, bytes) << record;
    EXPECT_EQ(recordedEntries, entries) << record;
    EXPECT_EQ(total, bytes);
}

} // namespace tw::test
