#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// One file of the Internet cache, opened so that nothing planted in the cache directory can
/// lead elsewhere: an entry is opened without following a symbolic link or waiting on a
/// FIFO and is used only when it is a regular file; a new file is created, mode 0600, without
/// a name where the file system allows (it takes its name only when it is whole, and a crash
/// leaves nothing behind), else exclusively under a name nobody can guess. Closes itself; a
/// temporary file that was never committed is removed.
class CacheFile {
  public:
    /// Prefix of the temporary files a store writes before renaming them into place.
    static constexpr const char* kTempPrefix = ".tmp-";

    CacheFile() = default;
    ~CacheFile();
    CacheFile(const CacheFile&) = delete;
    CacheFile& operator=(const CacheFile&) = delete;

    /// An existing entry, for reading. False (nothing open) for anything but a regular file.
    bool OpenEntry(const std::string& path);
    /// A new temporary file in `directory` for writing: one without a name, or else
    /// "<directory>/.tmp-<pid>-<random>".
    bool CreateTemp(const std::string& directory);
    /// Gives the temporary file the name `path`, never over an existing file (false with errno
    /// EEXIST then), unless `replace` is set (for a file system that cannot refuse to).
    /// An unnamed file stays open for this, a named one may be closed first.
    bool PutAt(const std::string& path, bool replace);

    bool IsOpen() const { return fd_ >= 0; }
    /// True for a temporary file without a name: it must stay open until PutAt.
    bool IsUnnamed() const { return temporary_ && path_.empty(); }
    const std::string& Path() const { return path_; }
    /// Size of the file when it was opened.
    uint64_t Size() const { return size_; }
    /// Modification time when it was opened: the entry's last use.
    int64_t UsedSeconds() const { return usedSeconds_; }

    /// Reads on from data.size() until `data` holds `want` bytes or the file ends.
    bool ReadTo(std::string& data, size_t want) const;
    bool Write(std::string_view data);
    /// Both pieces, with one system call when the disk takes them at once.
    bool Write(std::string_view first, std::string_view second);
    /// Sets the modification time to now on the program's clock: the entry's last use.
    void MarkUsed() const;
    /// The same for a file just written, whose write time already says so on the system
    /// clock.
    void MarkWritten() const;
    /// Closes the file; false when the last writes could not be completed.
    bool Close();
    /// Closes a temporary file and removes it.
    void Discard();
    /// After a successful PutAt the file is an entry: it stays when closed.
    void Placed() { temporary_ = false; }

    /// True for the name of a temporary file whose writing process has ended.
    static bool IsAbandonedTemp(const std::string& name);
    /// True unless a test installed a clock of its own: the file system's times are the
    /// clock's then.
    static bool OnSystemClock();

  private:
    int fd_ = -1;
    std::string path_;
    uint64_t size_ = 0;
    int64_t usedSeconds_ = 0;
    bool temporary_ = false;
};

} // namespace platform
