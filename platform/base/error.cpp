/*
 * Keeps an error number per thread and turns numbers into texts. A text comes first from a
 * built-in table, then from the providers that other services registered for ranges of numbers,
 * and last from a generic phrase with the number. The ranges are shared by the whole process under
 * one mutex, while the error number needs no lock. Values of errno are translated separately,
 * without touching the stored number.
 */
#include "platform/base/error.h"

#include <cerrno>
#include <mutex>
#include <vector>

namespace platform {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// Both ends belong to the range; a null provider makes ErrorText skip it.
struct Range {
    DWORD first;
    DWORD last;
    ErrorTextProvider provider;
};

std::mutex& RangesLock() {
    static std::mutex lock;
    return lock;
}

// Built at first use, so a service can register from a static initialiser in another file. Callers
// hold RangesLock while they use the result.
std::vector<Range>& Ranges() {
    static std::vector<Range> ranges;
    return ranges;
}

const char* GeneralText(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case ERROR_WRITE_FAULT: return "The system cannot write to the specified device.";
    case ERROR_READ_FAULT: return "The system cannot read from the specified device.";
    case ERROR_HANDLE_EOF: return "Reached the end of the file.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_BROKEN_PIPE: return "The pipe has been ended.";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_MORE_DATA: return "More data is available.";
    case WAIT_TIMEOUT: return "The wait operation timed out.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_OPERATION_ABORTED: return "The I/O operation has been aborted.";
    case ERROR_IO_PENDING: return "Overlapped I/O operation is in progress.";
    case ERROR_BADDB: return "The configuration registry database is corrupt.";
    case ERROR_BADKEY: return "The configuration registry key is invalid.";
    case ERROR_CANTOPEN: return "The configuration registry key could not be opened.";
    case ERROR_CANTREAD: return "The configuration registry key could not be read.";
    case ERROR_CANTWRITE: return "The configuration registry key could not be written.";
    case ERROR_KEY_DELETED: return "Illegal operation attempted on a registry key that has been marked for deletion.";
    case ERROR_INVALID_WINDOW_HANDLE: return "Invalid window handle.";
    case ERROR_TIMEOUT: return "This operation returned because the timeout period expired.";
    // Null tells ErrorText to go on to the registered providers.
    default: return nullptr;
    }
}

} // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

void RegisterErrorTexts(DWORD first, DWORD last, ErrorTextProvider provider) {
    std::lock_guard guard(RangesLock());
    for (Range& range : Ranges()) {
        // Only an identical pair of ends counts as the same range; one that merely overlaps is
        // added and asked later.
        if (range.first == first && range.last == last) {
            range.provider = provider;
            return;
        }
    }
    Ranges().push_back({first, last, provider});
}

std::string ErrorText(DWORD code) {
    if (const char* text = GeneralText(code))
        return text;
    {
        std::lock_guard guard(RangesLock());
        // Providers are asked in order of registration until one knows the number: with 100..200
        // and 150..300, code 160 reaches the second only if the first returns null. They run with
        // the lock held, so a provider must not call RegisterErrorTexts, nor ErrorText for a
        // number missing from the built-in table, because the mutex is not recursive.
        for (const Range& range : Ranges()) {
            if (code < range.first || code > range.last || !range.provider)
                continue;
            if (const char* text = range.provider(code))
                return text;
        }
    }
    return "Unknown error " + std::to_string(code);
}

DWORD ErrorFromErrno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    // POSIX also gives ENOENT when a directory on the way is missing, so path-not-found results
    // only from ENOTDIR.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSPC: return ERROR_WRITE_FAULT;
    case EIO: return ERROR_READ_FAULT;
    // An errno without a mapping cannot be told from EINVAL by the caller.
    default: return ERROR_INVALID_PARAMETER;
    }
}

} // namespace platform
