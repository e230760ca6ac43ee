/*
 * Reads the hosts file together with a stamp of its state and later replaces it only if that stamp
 * still matches. Read() first deals with a save that was cut off, then opens, checks and reads
 * through one descriptor. Replace() normally writes a sibling file, gives it the old mode and
 * owner, syncs it and renames it over the target, so readers see either the old or the new
 * contents whole. Where the folder or the ownership rules that out, it writes in place with a
 * journal. Replace() needs the stamp from Read() or from the last successful Replace().
 */
#include "optimize/hosts_storage.h"

#include "optimize/file_bytes.h"
#include "optimize/hosts_journal.h"

#include "platform/base/error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hosts_storage {
namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr int kNameAttempts = 100;

std::string ErrnoText(int err) {
    return platform::ErrorText(platform::ErrorFromErrno(err));
}

bool Fail(std::string& error, const std::string& path, const std::string& reason) {
    error = "'" + path + "': " + reason;
    return false;
}

ReplaceResult Failed(std::string& error, const std::string& path, const std::string& reason) {
    Fail(error, path, reason);
    return ReplaceResult::Failed;
}

// Gives "/etc" for "/etc/hosts", "/" for "/hosts" and "." for a bare "hosts", so the result is
// never empty.
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Refuses what is not a plain file: the program never writes through a link or into a
/// device, and a directory is no hosts file.
bool CheckKind(const struct stat& info, const std::string& path, std::string& error) {
    if (S_ISLNK(info.st_mode))
        return Fail(error, path, "is a symbolic link; the hosts file must be a regular file");
    if (S_ISDIR(info.st_mode))
        return Fail(error, path, "is a directory; the hosts file must be a regular file");
    if (!S_ISREG(info.st_mode))
        return Fail(error, path, "is not a regular file");
    return true;
}

// Joins seconds and nanoseconds into one number, so 5 s and 20 ns become 5000000020. Size and
// inode can catch changes that leave the time alone.
CFileStamp StampOf(const struct stat& info) {
    return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
            static_cast<uint64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

/// A file past kMaxFileSize is left alone: read whole, and parsed, it would take several
/// times its size in memory.
bool CheckSize(off_t size, const std::string& path, std::string& error) {
    if (size <= static_cast<off_t>(kMaxFileSize))
        return true;
    return Fail(error, path,
                "is larger than " + std::to_string(kMaxFileSize >> 20) + " MB (" +
                    std::to_string(size) + " bytes), more than the hosts cache works on");
}

bool ReadText(int fd, std::string& data, size_t expected) {
    data.reserve(expected);
    return file_bytes::ReadFromStart(fd, data);
}

/// Opens the file for reading, creating it empty when it is missing.
int OpenForRead(const std::string& path, std::string& error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NONBLOCK keeps the open from hanging on a FIFO, which CheckKind() turns away later
        // from the descriptor's data; O_NOFOLLOW makes a link fail with ELOOP.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != ENOENT) {
            if (fd < 0)
                Fail(error, path,
                     errno == ELOOP ? "is a symbolic link; the hosts file must "
                                      "be a regular file"
                                    : ErrnoText(errno));
            return fd;
        }
        const int created =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
        // EEXIST means another process created the file between the two opens, so the next round
        // simply tries to open it.
        if (created < 0 && errno != EEXIST) {
            Fail(error, path, ErrnoText(errno));
            return -1;
        }
        if (created >= 0)
            close(created);
    }
    Fail(error, path, ErrnoText(ENOENT));
    return -1;
}

/// The new version, written beside the file under a hidden unique name.
class CSiblingFile {
  public:
    ~CSiblingFile() {
        if (fd >= 0)
            close(fd);
        if (!name.empty())
            unlink(name.c_str());
    }

    bool Create(const std::string& target) {
        const std::string stem = DirectoryOf(target) + "/." + BaseOf(target) + ".tarnwick-";
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string candidate =
                stem + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
            // O_EXCL refuses a name that exists, even as a link; mode 0600 keeps the file private
            // until TakeOver().
            fd =
                open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                name = std::move(candidate);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    /// Gives the new file the mode and owner of the file it replaces.
    bool TakeOver(const struct stat& old) {
        if (fchmod(fd, old.st_mode & 07777) != 0)
            return false;
        if (old.st_uid == geteuid() && old.st_gid == getegid())
            return true;
        return fchown(fd, old.st_uid, old.st_gid) == 0;
    }

    bool Write(const std::string& data) {
        return file_bytes::WriteFromStart(fd, data) && fsync(fd) == 0;
    }

    bool RenameOver(const std::string& target) {
        const int result = close(fd);
        // Reset even when close() fails, so the destructor does not close the same number again.
        fd = -1;
        if (result != 0 || rename(name.c_str(), target.c_str()) != 0)
            return false;
        // The temporary name is gone after the rename; clearing it tells the destructor there is
        // nothing to unlink.
        name.clear();
        return true;
    }

  private:
    static inline unsigned counter = 0;
    int fd = -1;
    std::string name;
};

/// Removes the new versions that a killed save left beside the file: hidden files of our
/// name pattern whose writing process is gone.
void RemoveStaleSiblings(const std::string& target) {
    const std::string prefix = "." + BaseOf(target) + ".tarnwick-";
    DIR* dir = opendir(DirectoryOf(target).c_str());
    if (dir == nullptr)
        return;
    while (const dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < 5 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        // For ".hosts.tarnwick-4711-0.tmp" strtol() starts behind the prefix and stops at the next
        // dash, giving 4711.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 only probes: ESRCH means the writer is gone, while EPERM means it lives under
        // another user and its file stays. Numbers of 0 or less would address process groups.
        if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

/// Whether a new file can be made beside `old` and renamed over it with its owner kept.
bool MayReplaceInFolder(const std::string& path, const struct stat* old) {
    if (access(DirectoryOf(path).c_str(), W_OK | X_OK) != 0)
        return false;
    // Giving a file to another owner takes privilege, so a user other than root must already own
    // the old one; without an old file there is no owner to keep.
    return geteuid() == 0 || old == nullptr || old->st_uid == geteuid();
}

// Makes the rename itself last through a power cut. Failures are ignored because the new file is
// already in place by then.
void SyncDirectory(const std::string& path) {
    const int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    fsync(dir);
    close(dir);
}

} // namespace

bool Read(const std::string& path, std::string& data, CFileStamp& stamp, std::string& error) {
    if (path.empty())
        return Fail(error, path, "no hosts file is set");
    // Comes before the open because it may rewrite the file, and both text and stamp must describe
    // the result.
    if (!RecoverInterruptedSave(path, error))
        return false;
    const int fd = OpenForRead(path, error);
    if (fd < 0)
        return false;
    // Filled before the text is read: a change made during the read leaves the stamp behind, and
    // Replace() can then report Changed.
    struct stat info {};
    std::string text;
    bool ok = fstat(fd, &info) == 0;
    if (!ok)
        Fail(error, path, ErrnoText(errno));
    ok = ok && CheckKind(info, path, error) && CheckSize(info.st_size, path, error);
    if (ok && !ReadText(fd, text, static_cast<size_t>(info.st_size)))
        ok = Fail(error, path, ErrnoText(errno));
    ok = ok && CheckSize(static_cast<off_t>(text.size()), path, error); // grown meanwhile
    close(fd);
    if (!ok)
        return false;
    // The outputs are set only here, so a failed read leaves data and stamp as they were.
    data = std::move(text);
    stamp = StampOf(info);
    return true;
}

ReplaceResult Replace(const std::string& path, const std::string& data, CFileStamp& stamp,
                      std::string& error) {
    struct stat old {};
    if (lstat(path.c_str(), &old) != 0)
        return Failed(error, path, ErrnoText(errno));
    if (!CheckKind(old, path, error))
        return ReplaceResult::Failed;
    if (StampOf(old) != stamp) {
        Fail(error, path, "was changed by someone else meanwhile; nothing was written");
        return ReplaceResult::Changed;
    }
    if (!MayReplaceInFolder(path, &old)) {
        // The user may write the file but not its folder: the file is written in place,
        // its old contents kept in a journal until the new ones are whole.
        if (access(path.c_str(), W_OK) != 0 || !WriteInPlace(path, data, error))
            return error.empty() ? Failed(error, path, ErrnoText(errno)) : ReplaceResult::Failed;
        // The caller's stamp now has to describe this save's own result, or its next save would
        // look like someone else's change.
        struct stat now {};
        stamp = lstat(path.c_str(), &now) == 0 ? StampOf(now) : CFileStamp{};
        return ReplaceResult::Replaced;
    }
    RemoveStaleSiblings(path);
    CSiblingFile fresh;
    if (!fresh.Create(path))
        return Failed(error, DirectoryOf(path), ErrnoText(errno));
    if (!fresh.TakeOver(old))
        return Failed(error, path, "cannot keep its mode and owner: " + ErrnoText(errno));
    // Write() syncs the data before the rename, so a crash should not leave the final name on
    // unwritten contents.
    if (!fresh.Write(data) || !fresh.RenameOver(path))
        return Failed(error, path, ErrnoText(errno));
    SyncDirectory(path);
    struct stat now {};
    stamp = lstat(path.c_str(), &now) == 0 ? StampOf(now) : CFileStamp{};
    return ReplaceResult::Replaced;
}

// Foretells whether Replace() could work, without writing anything; a missing file passes when its
// folder is writable, since Read() creates one.
bool CheckReplaceable(const std::string& path, std::string& reason) {
    if (path.empty())
        return Fail(reason, path, "no hosts file is set");
    struct stat info {};
    const bool exists = lstat(path.c_str(), &info) == 0;
    if (exists && !CheckKind(info, path, reason))
        return false;
    if (!exists && errno != ENOENT)
        return Fail(reason, path, ErrnoText(errno));
    if (MayReplaceInFolder(path, exists ? &info : nullptr))
        return true;
    // Without the folder, a file this user may write is written in place.
    if (exists && access(path.c_str(), W_OK) == 0)
        return true;
    return Fail(reason, path, "this user may not write it");
}

} // namespace hosts_storage
