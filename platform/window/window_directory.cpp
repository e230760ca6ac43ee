/*
 * Keeps one small file per top-level window, which is how processes of a home learn of each
 * other's windows. Writers take a lock file and replace a record by renaming a finished draft over
 * it; readers take no lock, as they meet either the old record or the new one. Reading also cleans
 * up: a record whose process is gone is deleted when met, and List deletes the drafts such
 * processes left.
 */
#include "platform/window/window_directory.h"

#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/window/process_identity.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t kMaxRecord = 64 * 1024; // titles are short; anything larger is not ours

std::string Directory() {
    return HomeSubdir("run/windows");
}

std::string PathOf(const std::string& directory, HWND hwnd) {
    return directory + "/" + std::to_string(hwnd) + ".wnd";
}

// Holds run/windows.lock for the life of the object.
class DirectoryLock {
  public:
    // Waits until no one else holds the lock. Each object opens the file anew, and flock counts
    // per opening, so threads of one process exclude each other too.
    DirectoryLock()
        : fd_(open((HomeSubdir("run") + "/windows.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                   0600)) {
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~DirectoryLock() {
        // Closing the only descriptor of this opening releases the lock.
        if (fd_ >= 0)
            close(fd_);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    int fd_;
};

bool ReadFile(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0 && text.size() <= kMaxRecord)
        text.append(chunk, static_cast<size_t>(got));
    close(fd);
    // Only the end of the file leaves 0 here. A read error leaves -1 and a file cut off at the
    // limit a positive count, so both are refused.
    return got == 0;
}

bool WriteAtomically(const std::string& path, const std::string& text) {
    // A draft of window 42 by process 1234 is "42.wnd.tmp-1234": the ending keeps ParseHandleName
    // from taking it for a record, and the pid lets IsAbandonedDraft look for its writer.
    std::string aside = path + ".tmp-" + std::to_string(getpid());
    int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the condition so that it runs even after a failed or short write.
    ok = close(fd) == 0 && ok;
    if (ok && rename(aside.c_str(), path.c_str()) == 0)
        return true;
    SetLastError(ERROR_WRITE_FAULT);
    unlink(aside.c_str());
    return false;
}

// Reads a record; one of a process that is gone is removed on the way.
bool ReadLive(const std::string& path, PublishedWindow& window) {
    std::string text;
    // A file that cannot be read or parsed is left in place, since it names no process that could
    // be checked.
    if (!ReadFile(path, text) || !window.Parse(text))
        return false;
    if (ProcessIdentity::IsAlive(window.pid, window.startTime))
        return true;
    unlink(path.c_str());
    return false;
}

bool ParseHandleName(const char* name, HWND& hwnd) {
    std::string_view text(name);
    constexpr std::string_view kSuffix = ".wnd";
    if (text.size() <= kSuffix.size() || !text.ends_with(kSuffix))
        return false;
    text.remove_suffix(kSuffix.size());
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hwnd);
    // The digits must fill the whole name: "42.wnd" gives 42, while "4x.wnd" stops at the x and
    // "0.wnd" gives the null handle, so both are refused.
    return error == std::errc() && end == text.data() + text.size() && hwnd != 0;
}

// A record being written aside by a process that died before renaming it.
bool IsAbandonedDraft(const char* name) {
    const char* marker = std::strstr(name, ".wnd.tmp-");
    if (!marker)
        return false;
    int pid = std::atoi(marker + std::strlen(".wnd.tmp-"));
    // Signal 0 only tests for the process. Just ESRCH proves it gone; EPERM means that it exists
    // under another user, and its draft stays.
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

bool WindowDirectory::Publish(HWND hwnd, const PublishedWindow& window) {
    std::string directory = Directory();
    DirectoryLock lock;
    return WriteAtomically(PathOf(directory, hwnd), window.Format());
}

bool WindowDirectory::Read(HWND hwnd, PublishedWindow& window) {
    if (hwnd == 0)
        return false;
    return ReadLive(PathOf(Directory(), hwnd), window);
}

bool WindowDirectory::Update(HWND hwnd, const std::function<void(PublishedWindow&)>& change) {
    if (hwnd == 0)
        return false;
    std::string path = PathOf(Directory(), hwnd);
    // Held from the read to the rename: otherwise two processes changing title and visible flag at
    // once would each write back the other's old value.
    DirectoryLock lock;
    PublishedWindow window;
    if (!ReadLive(path, window))
        return false;
    // Runs under the lock, so the callback must not call Publish, Update or Remove, which would
    // wait for it forever.
    change(window);
    return WriteAtomically(path, window.Format());
}

void WindowDirectory::Remove(HWND hwnd) {
    std::string path = PathOf(Directory(), hwnd);
    // Without the lock, an Update that has already read the record could rename its draft into
    // place after the unlink and bring the window back.
    DirectoryLock lock;
    unlink(path.c_str());
}

std::vector<std::pair<HWND, PublishedWindow>> WindowDirectory::List() {
    std::string directory = Directory();
    std::vector<std::pair<HWND, PublishedWindow>> windows;
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return windows;
    while (dirent* entry = readdir(listing)) {
        HWND hwnd = 0;
        PublishedWindow window;
        if (IsAbandonedDraft(entry->d_name))
            unlink((directory + "/" + entry->d_name).c_str());
        if (ParseHandleName(entry->d_name, hwnd) && ReadLive(PathOf(directory, hwnd), window))
            windows.emplace_back(hwnd, std::move(window));
    }
    closedir(listing);
    // readdir gives no useful order; sorting makes the result repeatable for callers that take the
    // first match.
    std::sort(windows.begin(), windows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return windows;
}

} // namespace platform
