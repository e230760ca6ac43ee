#pragma once

#include <mutex>
#include <string>

namespace platform {

/// The open, mapped "<dir>/.index" of one cache object, kept for the object's life so that
/// taking the running total costs a lock and a check rather than opening, reading and
/// writing the file each time. CacheIndex locks it; the mutex orders this process's
/// threads, the file lock the other processes.
class CacheIndexFile {
  public:
    explicit CacheIndexFile(std::string path) : path_(std::move(path)) {}
    ~CacheIndexFile();
    CacheIndexFile(const CacheIndexFile&) = delete;
    CacheIndexFile& operator=(const CacheIndexFile&) = delete;

    /// Size of the record the file holds.
    static constexpr size_t kRecordSize = 8 + 2 + 2 + 21 + 21;

  private:
    friend class CacheIndex;

    /// Takes the file lock (the caller holds `mutex`); false when the file cannot be used.
    /// A file removed or replaced since it was opened is opened anew, and one of the wrong
    /// size is given the record's size, so the mapping always covers a whole record.
    bool Lock();
    void Unlock();
    char* Record() { return map_; }

    bool Open();
    void Close();
    bool Fits();

    std::string path_;
    std::mutex mutex_;
    int fd_ = -1;
    char* map_ = nullptr;
};

} // namespace platform
