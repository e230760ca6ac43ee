#pragma once

#include "platform/inet/cache/cache_index_file.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

/// The running total of an Internet cache directory: bytes and number of entries, kept in
/// "<dir>/.index" and changed only while that file is locked, so that every process and
/// thread storing into the cache keeps it right without looking at every entry. An object
/// holds the lock from construction to destruction.
///
/// A change is announced in the file before it is made (Begin) and the new total written
/// after it (Save): an index left announced by a process that died in between, a missing or
/// a damaged one reads as not Valid, and its holder counts the entries again.
class CacheIndex {
  public:
    struct Totals {
        uint64_t bytes = 0;
        uint64_t entries = 0;
    };

    /// Locks the index, waiting while another thread or process holds it.
    explicit CacheIndex(CacheIndexFile& file);
    ~CacheIndex();
    CacheIndex(const CacheIndex&) = delete;
    CacheIndex& operator=(const CacheIndex&) = delete;

    bool Locked() const { return locked_; }
    bool Valid() const { return valid_; }
    /// The totals as read (only meaningful when Valid).
    const Totals& Read() const { return totals_; }

    void Begin();
    void Save(const Totals& totals);

    /// Name of the index file in the cache directory.
    static constexpr const char* kName = ".index";

  private:
    bool Write(char state, const Totals& totals);

    CacheIndexFile& file_;
    std::unique_lock<std::mutex> guard_;
    bool locked_ = false;
    bool valid_ = false;
    Totals totals_;
};

} // namespace platform
