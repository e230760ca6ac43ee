/*
 * Appends time-stamped text entries to a log file that is opened by path for each operation and
 * closed again. Open or UsePath must set the path first; until then Write, Clear and Delete return
 * false. Write formats its entry before it takes the mutex, which guards the path and keeps
 * entries written through one object from mixing.
 */
#include "download/task/dm_log.h"

#include "platform/base/clock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string LocalTimeText() {
    const std::time_t now = platform::Now();
    std::tm local{};
    // Write calls this before locking, so the result goes into a local struct, not localtime's
    // shared one.
    localtime_r(&now, &local);
    char text[128] = {};
    std::strftime(text, sizeof text, "%c", &local);
    return text;
}

} // namespace

CDmLog::~CDmLog() = default;

int CDmLog::OpenFile() const {
    if (path.empty())
        return -1;
    // O_APPEND puts each write at the current end, also after Clear. O_NOFOLLOW makes the open
    // fail when the last path component is a symbolic link.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool CDmLog::Open(const std::string& logPath) {
    std::lock_guard guard(lock);
    path = logPath;
    const int fd = OpenFile();
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void CDmLog::UsePath(const std::string& logPath) {
    std::lock_guard guard(lock);
    path = logPath;
}

std::string CDmLog::FormatEntry(Type type, const std::string& time, const std::string& text) {
    const char letter = type == Type::Error ? 'E' : 'I';
    std::string entry;
    bool first = true;
    size_t start = 0;
    // With "a\r\nb" and time T the result is "IT\ta\n" and "I\tb\n": the empty piece between '\r'
    // and '\n' is skipped.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            entry += letter;
            if (first)
                entry += time;
            entry += '\t';
            entry.append(text, start, end - start);
            entry += '\n';
            first = false;
        }
        start = end + 1;
    }
    return entry;
}

bool CDmLog::Write(Type type, const std::string& text) {
    const std::string entry = FormatEntry(type, LocalTimeText(), text);
    std::lock_guard guard(lock);
    const int fd = OpenFile();
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < entry.size()) {
        // A write may take only part of the entry, so the loop goes on from what is done.
        const ssize_t count = ::write(fd, entry.data() + done, entry.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        ok = count > 0;
        if (ok)
            done += static_cast<size_t>(count);
    }
    // The close stands first so that it also runs after a failed write.
    return ::close(fd) == 0 && ok;
}

bool CDmLog::Clear() {
    std::lock_guard guard(lock);
    const int fd = OpenFile();
    if (fd < 0)
        return false;
    const bool ok = ftruncate(fd, 0) == 0;
    ::close(fd);
    return ok;
}

bool CDmLog::Delete() {
    std::lock_guard guard(lock);
    return !path.empty() && ::unlink(path.c_str()) == 0;
}
