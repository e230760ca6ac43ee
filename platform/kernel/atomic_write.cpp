#include "platform/kernel/file.h"

#include "platform/base/error.h"
#include "platform/kernel/errno_error.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Whole-file writes go through a hidden file beside the target that is renamed (or linked,
// when nothing may be replaced) over it once complete, so a reader sees the old file or the
// new one, never a part, and a failed write leaves the old file as it was.
namespace platform {
namespace {

// Leaves room for the rest of the name: 180 bytes, the leading dot and a suffix of at most 47 make
// 228, under the usual limit of 255.
constexpr size_t kMaxBaseInTempName = 180;
constexpr int kNameAttempts = 100;

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id sets processes apart and the counter the calls within one; the random part helps
// against files left by an earlier process with the same id. Each thread has its own generator, so
// none is shared without a lock.
std::string UniqueSuffix() {
    static std::atomic<uint32_t> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    char text[48];
    std::snprintf(text, sizeof text, ".%d.%u.%08x.tmp", static_cast<int>(getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    return text;
}

class SiblingFile {
  public:
    ~SiblingFile() {
        if (fd_ >= 0)
            close(fd_);
        if (!path_.empty())
            unlink(path_.c_str());
    }

    /// Creates the hidden file beside `target` with `mode` (the umask applies).
    bool Create(const std::string& target, mode_t mode) {
        std::string stem =
            DirectoryOf(target) + "/." + BaseOf(target).substr(0, kMaxBaseInTempName);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string path = stem + UniqueSuffix();
            fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd_ >= 0) {
                path_ = path;
                return true;
            }
            // Only a name already taken is worth another try; other errors would come back with a
            // new suffix as well.
            if (errno != EEXIST)
                return detail::FailWithErrno();
        }
        return detail::FailWithErrno();
    }

    bool Write(const char* data, size_t size) {
        while (size > 0) {
            ssize_t done = write(fd_, data, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                // A write that returns 0 sets no errno, so one is supplied for the error report.
                if (done == 0)
                    errno = ENOSPC;
                return detail::FailWithErrno();
            }
            data += done;
            size -= static_cast<size_t>(done);
        }
        return true;
    }

    /// Keeps the mode of the file it replaces.
    void TakeModeOf(const std::string& target) {
        struct stat info {};
        // fchmod is not subject to the umask, so a target of 0600 gives exactly 0600. Without a
        // regular file there, the mode from Create stays: 0666 under umask 022 gives 0644.
        if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            fchmod(fd_, info.st_mode & 07777);
    }

    enum class Publish { Replace, NoReplace };

    /// Flushes the file and gives it the target's name.
    bool PublishAs(const std::string& target, Publish how) {
        if (fsync(fd_) != 0 || close(fd_) != 0) {
            fd_ = -1;
            return detail::FailWithErrno();
        }
        fd_ = -1;
        if (how == Publish::Replace) {
            if (rename(path_.c_str(), target.c_str()) != 0)
                return detail::FailWithErrno();
            // The hidden name no longer exists after the rename, so the destructor has nothing to
            // unlink.
            path_.clear();
            return true;
        }
        // Unlike rename, link fails when the target exists, even if it appeared a moment ago.
        if (link(path_.c_str(), target.c_str()) != 0)
            return detail::FailWithErrno();
        return true; // the destructor removes the hidden name
    }

    int Descriptor() const { return fd_; }

  private:
    int fd_ = -1;
    std::string path_;
};

bool CopyContents(int from, SiblingFile& to) {
    struct stat info {};
    const bool regular = fstat(from, &info) == 0 && S_ISREG(info.st_mode);
    // A clone shares the blocks where the file system can (Btrfs, XFS): no time, no room.
    if (regular && ioctl(to.Descriptor(), FICLONE, from) == 0)
        return true;
    // Else the kernel copies; where it cannot for these two files, the loop below does.
    while (regular) {
        const ssize_t done = copy_file_range(from, nullptr, to.Descriptor(), nullptr,
                                             size_t{1} << 30, 0);
        if (done == 0)
            return true;
        if (done > 0 || errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EBADF)
            return detail::FailWithErrno();
        break;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return detail::FailWithErrno();
        if (got == 0)
            return true;
        if (!to.Write(buffer, static_cast<size_t>(got)))
            return false;
    }
}

} // namespace

bool WriteWholeFile(const std::string& path, const std::string& data) {
    SiblingFile temp;
    if (!temp.Create(path, 0666))
        return false;
    // Done while the file is still empty, so that the contents meant for a private file are not
    // written under a wider mode.
    temp.TakeModeOf(path);
    if (!temp.Write(data.data(), data.size()))
        return false;
    return temp.PublishAs(path, SiblingFile::Publish::Replace);
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return detail::FailWithErrno();
    struct stat info {};
    if (fstat(source, &info) != 0 || S_ISDIR(info.st_mode)) {
        // Opening a directory for reading succeeds, so it is turned away here. In that case fstat
        // has not failed and errno says nothing, hence the explicit EISDIR.
        int err = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(source);
        detail::SetLastErrorFromErrno(err);
        return false;
    }
    // Saves copying the contents in vain; a target created after this check is still caught by the
    // link in PublishAs.
    if (failIfExists && access(to.c_str(), F_OK) == 0) {
        close(source);
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    SiblingFile temp;
    bool copied = temp.Create(to, info.st_mode & 0777) && CopyContents(source, temp);
    close(source);
    if (!copied)
        return false;
    if (!failIfExists)
        return temp.PublishAs(to, SiblingFile::Publish::Replace);
    if (temp.PublishAs(to, SiblingFile::Publish::NoReplace))
        return true;
    // Gives a target found only at the link the same error as one found by the early check.
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        SetLastError(ERROR_FILE_EXISTS);
    return false;
}

} // namespace platform
