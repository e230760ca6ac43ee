/*
 * Loads a regular file for reading, either by mapping it or by copying it into a buffer. Open
 * releases the previous file, checks the new one and passes its descriptor and length to
 * OpenMapped or OpenCopy, which set the data pointer and size only on success. Failed system calls
 * go through FailCall, which reads errno, so errno must be set before it is called.
 */
#include "app/file_mapper.h"

#include "platform/base/error.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor when the scope ends: once read or mapped, the file is not needed.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

// A mapped view of an empty file: nothing to map, but readers still get a valid pointer.
const char emptyView[1] = {0};

} // namespace

CFileMapper::~CFileMapper() {
    Close();
}

bool CFileMapper::FailCall(const char* call) {
    // Taken first, before another call can change errno.
    platform::DWORD code = platform::ErrorFromErrno(errno);
    platform::SetLastError(code);
    return SetError(std::string(call) + " failed: '" + platform::ErrorText(code) + "'");
}

bool CFileMapper::Open(const std::string& path, bool asMapped) {
    Close();
    // c_str() would end at the embedded zero, so a path of "a", zero, "b" would open the file "a"
    // instead.
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return FailCall("CreateFile()");
    }
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return FailCall("CreateFile()");
    struct stat info {};
    if (fstat(file.Get(), &info) != 0)
        return FailCall(asMapped ? "CreateFileMapping()" : "ReadFile()");
    // A directory can be opened read-only without error, so it has to be refused here. No call has
    // failed at this point, hence errno is set by hand.
    if (!S_ISREG(info.st_mode)) {
        errno = EACCES;
        return FailCall("CreateFile()");
    }
    size_t length = static_cast<size_t>(info.st_size);
    return asMapped ? OpenMapped(file.Get(), length) : OpenCopy(file.Get(), length);
}

bool CFileMapper::OpenMapped(int fd, size_t length) {
    mapped = true;
    // mmap refuses a length of 0. The view stays null, so Close does not try to unmap the static
    // byte.
    if (length == 0) {
        data = emptyView;
        return true;
    }
    // Only a hint to the system for reading ahead; its result does not matter.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    void* area = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (area == MAP_FAILED)
        return FailCall("MapViewOfFile()");
    view = area;
    data = static_cast<const char*>(area);
    size = length;
    return true;
}

bool CFileMapper::OpenCopy(int fd, size_t length) {
    mapped = false;
    // The extra byte holds the closing zero. The nothrow form gives a null pointer, which is
    // reported as an error text instead of an exception.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length + 1]);
    if (!buffer)
        return SetError("Exception '" + platform::ErrorText(platform::ERROR_NOT_ENOUGH_MEMORY) +
                        "'");
    // The file may shrink while it is read; the copy then ends where the file ended.
    size_t done = 0;
    while (done < length) {
        // One read may deliver less than asked: for 10 bytes it may give 6, and the next round
        // asks for the remaining 4 at offset 6.
        ssize_t got = read(fd, buffer.get() + done, length - done);
        // A signal interrupted the call before any data arrived, so it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FailCall("ReadFile()");
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    buffer[done] = 0;
    copy = std::move(buffer);
    data = copy.get();
    size = done;
    return true;
}

void CFileMapper::Close() {
    // Must come before the size is reset, since unmapping needs the mapped length.
    if (view)
        munmap(view, size);
    view = nullptr;
    copy.reset();
    data = nullptr;
    size = 0;
}
