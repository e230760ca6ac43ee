#pragma once

#include <cstdint>
#include <string>

// Reading and replacing the hosts file. Where this user may write the file's folder, a save
// never writes into the file: it writes a new file beside it and renames that over the old
// one, so a crash at any point leaves either the old file or the new one, whole; the new
// file takes the old one's mode and owner. Where the user may write only the file itself,
// it is written in place with its old contents kept in a journal (hosts_journal.h), and a
// save cut off by a crash is put right at the next read.
namespace hosts_storage {

/// What identifies the version of the file that was read, so that a save notices a file
/// that someone else replaced or edited meanwhile.
struct CFileStamp {
    bool existed = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;

    bool operator==(const CFileStamp&) const = default;
};

/// The largest hosts file worked on: 32 MB, some hundred thousand names.
constexpr uint64_t kMaxFileSize = 32ull << 20;

/// Reads the whole file; a file that does not exist is created empty (mode 0644). A
/// symbolic link, a directory, anything but a regular file, or a file larger than
/// kMaxFileSize is refused. False with the reason in `error`.
bool Read(const std::string& path, std::string& data, CFileStamp& stamp, std::string& error);

enum class ReplaceResult { Replaced, Changed, Failed };

/// Replaces the file with `data`, provided it is still the version `stamp` describes
/// (Changed, with nothing written, when someone replaced or edited it since); `stamp` then
/// describes the new version.
ReplaceResult Replace(const std::string& path, const std::string& data, CFileStamp& stamp,
                      std::string& error);

/// True when this process may save the file as Replace does: a regular file (or none) in a
/// folder it may write, owned by this user unless it runs as root, or a regular file it may
/// write; otherwise the reason in `reason`.
bool CheckReplaceable(const std::string& path, std::string& reason);

} // namespace hosts_storage
