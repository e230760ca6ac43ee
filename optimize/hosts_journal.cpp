#include "optimize/hosts_journal.h"

#include "optimize/file_bytes.h"

#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/base/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hosts_storage {
namespace {

constexpr const char* kMagic = "TWHOSTSJOURNAL 1\n";

/// A regular file opened for reading and writing without following a link.
int OpenRegular(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

/// Overwrites the open file with `data` and makes it durable.
bool Overwrite(int fd, const std::string& data) {
    return file_bytes::WriteFromStart(fd, data) &&
           ftruncate(fd, static_cast<off_t>(data.size())) == 0 && fsync(fd) == 0;
}

/// Writes the journal whole under a temporary name, then renames it into place.
bool WriteJournal(const std::string& path, const std::string& old) {
    const std::string journal = JournalPath();
    const std::string temporary = journal + ".new-" + std::to_string(getpid());
    unlink(temporary.c_str()); // left by a process of the same number that died
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string text = kMagic + path + "\n" + std::to_string(old.size()) + "\n" + old;
    const bool written = file_bytes::WriteFromStart(fd, text) && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temporary.c_str(), journal.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool ReadJournal(const std::string& text, const std::string& path, std::string& old,
                 bool& forPath) {
    forPath = false;
    const std::string magic = kMagic;
    if (text.compare(0, magic.size(), magic) != 0)
        return false;
    const size_t pathEnd = text.find('\n', magic.size());
    if (pathEnd == std::string::npos)
        return false;
    forPath = text.compare(magic.size(), pathEnd - magic.size(), path) == 0;
    const size_t sizeEnd = text.find('\n', pathEnd + 1);
    if (sizeEnd == std::string::npos)
        return false;
    const std::string size = text.substr(pathEnd + 1, sizeEnd - pathEnd - 1);
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos ||
        size.size() > 18 || std::stoull(size) != text.size() - sizeEnd - 1)
        return false;
    old = text.substr(sizeEnd + 1);
    return true;
}

std::string JournalPath() {
    return platform::HomeDir() + "/hosts.journal";
}

bool WriteInPlace(const std::string& path, const std::string& data, std::string& error) {
    const int fd = OpenRegular(path);
    std::string old;
    bool ok = fd >= 0 && file_bytes::ReadFromStart(fd, old);
    if (ok && !WriteJournal(path, old)) {
        error = "'" + JournalPath() + "': " + platform::ErrorText(platform::ErrorFromErrno(errno));
        ok = false;
    } else if (ok && !Overwrite(fd, data)) {
        ok = false;
    } else if (ok) {
        unlink(JournalPath().c_str());
    }
    if (!ok && error.empty())
        error = "'" + path + "': " + platform::ErrorText(platform::ErrorFromErrno(errno));
    if (fd >= 0)
        close(fd);
    return ok;
}

bool RecoverInterruptedSave(const std::string& path, std::string& error) {
    // A journal is applied to the hosts file: one that another user could have put there
    // would let them write it. Neither a home they may write to nor a journal that is not
    // this user's own and private is read.
    if (std::string refusal = platform::HomeRefusal(); !refusal.empty()) {
        error = refusal;
        return false;
    }
    const std::string journal = JournalPath();
    const int jfd = open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (jfd < 0 && errno == ENOENT)
        return true;
    if (jfd < 0) {
        error = "'" + journal + "': " + platform::ErrorText(platform::ErrorFromErrno(errno));
        return false;
    }
    if (std::string problem = platform::PrivateFileProblem(jfd, "hosts journal", journal);
        !problem.empty()) {
        close(jfd);
        error = problem;
        return false;
    }
    std::string text, old;
    bool forPath = false;
    const bool whole =
        file_bytes::ReadFromStart(jfd, text) && ReadJournal(text, path, old, forPath);
    close(jfd);
    if (!forPath && whole)
        return true; // a journal of another hosts file waits for that one
    if (whole) {
        const int fd = OpenRegular(path);
        const bool restored = fd >= 0 && Overwrite(fd, old);
        if (fd >= 0)
            close(fd);
        if (!restored)
            return true; // kept for a later read that may write the file
    }
    unlink(journal.c_str());
    return true;
}

} // namespace hosts_storage
