#include "platform/kernel/shared_memory.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/home.h"
#include "platform/kernel/errno_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Escaped names longer than this are shortened and completed by a hash of the whole name.
constexpr size_t kMaxPlainName = 160;
constexpr size_t kKeptPrefix = 100;
// Attempts to open or create before giving up (each one only repeats after a lost race).
constexpr int kAttempts = 8;
// Names of areas being built; escaped area names never start with '.'.
constexpr const char* kUnpublishedPrefix = ".new-";

void SetErrno(int err) {
    detail::SetLastErrorFromErrno(err);
}

bool IsPlainChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// Percent-escapes everything but letters, digits, '-', '_' and a '.' that is not first, so
// the result is one harmless file name that never starts with '.' (those are ours).
std::string EscapeName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (IsPlainChar(c) && !(i == 0 && c == '.')) {
            out += c;
            continue;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        out += hex;
    }
    if (out.size() <= kMaxPlainName)
        return out;
    size_t keep = kKeptPrefix;
    while (keep > 0 && (out[keep - 1] == '%' || (keep > 1 && out[keep - 2] == '%')))
        --keep; // never cut an escape in half
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
    return out.substr(0, keep) + hash;
}

std::string AreaDirectory() {
    std::string dir = HomeSubdir("run") + "/shm";
    mkdir(dir.c_str(), 0700);
    return dir;
}

// Holds the directory lock that serialises creating, opening and removing areas.
class DirectoryLock {
  public:
    explicit DirectoryLock(const std::string& dir) {
        std::string path = dir + "/.lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            return;
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~DirectoryLock() {
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

enum class Found { Yes, Absent, Failed };

} // namespace

struct SharedMemory::State {
    int fd = -1;
    void* data = nullptr;
    size_t size = 0;
};

SharedMemory::SharedMemory() = default;
SharedMemory::~SharedMemory() {
    Close();
}

std::string SharedMemory::PathOf(const std::string& name) {
    return AreaDirectory() + "/" + EscapeName(name);
}

namespace {

// Maps the file `fd` (whose shared lock the caller holds) whole.
bool MapArea(int fd, void*& data, size_t& size) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        SetErrno(errno);
        return false;
    }
    if (info.st_size <= 0) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    size = static_cast<size_t>(info.st_size);
    data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        data = nullptr;
        SetErrno(errno);
        return false;
    }
    return true;
}

// With the directory lock held: opens the live area at `path` with a shared lock in `fd`,
// or removes a stale one and reports it absent.
Found OpenLocked(const std::string& path, int& fd) {
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return Found::Absent;
        SetErrno(errno);
        return Found::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: its last holder closed it or died.
        unlink(path.c_str());
        close(fd);
        fd = -1;
        return Found::Absent;
    }
    if (flock(fd, LOCK_SH) != 0) {
        SetErrno(errno);
        close(fd);
        fd = -1;
        return Found::Failed;
    }
    return Found::Yes;
}

// With the directory lock held: removes what creators killed half-way left behind. Every
// creator holds the lock until its file is published, so any unpublished file is stale.
void RemoveUnpublished(const std::string& dir) {
    DIR* entries = opendir(dir.c_str());
    if (!entries)
        return;
    while (dirent* entry = readdir(entries)) {
        if (std::strncmp(entry->d_name, kUnpublishedPrefix, std::strlen(kUnpublishedPrefix)) == 0)
            unlinkat(dirfd(entries), entry->d_name, 0);
    }
    closedir(entries);
}

// With the directory lock held: creates a zero-filled area of `size` bytes at `path`. The
// file is complete and locked by us before its name appears, so nobody can take it for stale.
Found CreateLocked(const std::string& dir, const std::string& path, size_t size, int& fd) {
    RemoveUnpublished(dir);
    std::string temp = dir + "/" + kUnpublishedPrefix + "XXXXXX";
    fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetErrno(errno);
        return Found::Failed;
    }
    bool ready = flock(fd, LOCK_SH) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                 link(temp.c_str(), path.c_str()) == 0;
    int err = errno;
    unlink(temp.c_str());
    if (ready)
        return Found::Yes;
    close(fd);
    fd = -1;
    if (err == EEXIST)
        return Found::Absent; // someone who ignores the directory lock was quicker: retry
    SetErrno(err);
    return Found::Failed;
}

} // namespace

bool SharedMemory::Create(const std::string& name, size_t size) {
    return Acquire(name, size, Mode::CreateOrOpen);
}

bool SharedMemory::Open(const std::string& name) { return Acquire(name, 0, Mode::OpenOnly); }

bool SharedMemory::Acquire(const std::string& name, size_t size, Mode mode) {
    Close();
    if (name.empty() || (mode == Mode::CreateOrOpen && size == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string dir = AreaDirectory();
    std::string path = dir + "/" + EscapeName(name);
    DirectoryLock guard(dir);
    if (!guard.Held()) {
        SetErrno(errno);
        return false;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = -1;
        Found found = OpenLocked(path, fd);
        bool existed = found == Found::Yes;
        if (found == Found::Absent && mode == Mode::OpenOnly) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        if (found == Found::Absent)
            found = CreateLocked(dir, path, size, fd);
        if (found == Found::Failed)
            return false;
        if (found == Found::Absent)
            continue;
        if (!Adopt(fd))
            return false;
        SetLastError(existed && mode == Mode::CreateOrOpen ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return true;
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

bool SharedMemory::Adopt(int fd) {
    auto state = std::make_unique<State>();
    if (!MapArea(fd, state->data, state->size)) {
        close(fd);
        return false;
    }
    state->fd = fd;
    state_ = std::move(state);
    return true;
}

void SharedMemory::Close() {
    if (!state_)
        return;
    if (state_->data)
        munmap(state_->data, state_->size);
    if (state_->fd >= 0)
        close(state_->fd); // drops our shared lock: the last holder leaves a stale file
    state_.reset();
}

bool SharedMemory::IsOpen() const {
    return state_ != nullptr;
}
void* SharedMemory::Data() const {
    return state_ ? state_->data : nullptr;
}
size_t SharedMemory::Size() const {
    return state_ ? state_->size : 0;
}

DWORD SharedMemory::ReadDword() const {
    if (!state_ || state_->size < sizeof(DWORD))
        return 0;
    return __atomic_load_n(static_cast<DWORD*>(state_->data), __ATOMIC_SEQ_CST);
}

void SharedMemory::WriteDword(DWORD value) {
    if (!state_ || state_->size < sizeof(DWORD))
        return;
    __atomic_store_n(static_cast<DWORD*>(state_->data), value, __ATOMIC_SEQ_CST);
}

} // namespace platform
