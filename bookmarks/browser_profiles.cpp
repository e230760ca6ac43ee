/*
 * Finds the user's Firefox and Chromium profiles and tells whether a running browser holds one.
 * Find() gathers them from profiles.ini or from folder names, marks the default and sorts it to
 * the front, where Default() picks it up. InUse() needs just the browser and directory fields; it
 * looks at the lock links and file locks afresh at each call, so its answer holds for that moment
 * only.
 */
#include "bookmarks/browser_profiles.h"

#include "platform/base/text.h"
#include "platform/kernel/file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    // readlink() writes no terminating zero, so the string is built from the size it returns. A
    // missing file or one that is no link gives an empty string, which LinkHeld() takes as not
    // held.
    const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
    return size > 0 ? std::string(target, static_cast<size_t>(size)) : std::string();
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The buffer is zeroed and its last byte kept back, so the name is terminated even when it was
    // cut.
    gethostname(name, sizeof name - 1);
    return name;
}

/// Whether the process lives (one of another user counts too).
bool Alive(long pid) {
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

/// A lock link whose process is gone is stale; one of another host cannot be checked and
/// counts as held.
bool LinkHeld(const std::string& target, char separator, bool hostFirst) {
    if (target.empty())
        return false;
    // The last separator counts, because a host name may hold "-" itself: "my-pc-4321" splits into
    // "my-pc" and 4321. In Firefox's form, "host:+4321", the "+" is dropped before the number is
    // read.
    const size_t at = target.rfind(separator);
    // A target without a separator names no process to ask for, so the lock counts as held.
    if (at == std::string::npos)
        return true;
    std::string pid = target.substr(at + 1);
    if (!pid.empty() && pid[0] == '+')
        pid.erase(0, 1);
    if (hostFirst && target.substr(0, at) != HostName())
        return true;
    // Text that is no number becomes 0, which Alive() turns down, so such a link counts as stale.
    return Alive(std::strtol(pid.c_str(), nullptr, 10));
}

/// Whether a process holds a lock on the file (Firefox's ".parentlock").
bool FileLocked(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock lock {};
    // Asking for a write lock over the whole file (zero start and length) meets readers' and
    // writers' locks alike. F_GETLK places no lock; it sets l_type to F_UNLCK when nothing is in
    // the way. Locks held by this process itself are not reported.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

/// profiles.ini: [ProfileN] sections with Name, Path, IsRelative and Default, and [Install…]
/// sections whose Default names the profile that installation starts with.
std::vector<CBrowserProfile> ReadProfilesIni(const std::string& base) {
    std::string text;
    std::vector<CBrowserProfile> out;
    if (!platform::ReadWholeFile(base + "/profiles.ini", text))
        return out;
    std::string installDefault;
    CBrowserProfile current;
    bool inProfile = false;
    bool relative = true;
    std::string path;
    // Closes the section read so far and resets the state for the next one. It runs at each header
    // and once more after the last line, or the last profile would be lost. A section without a
    // Path is dropped.
    auto finish = [&] {
        if (inProfile && !path.empty()) {
            current.directory = relative ? base + "/" + path : path;
            out.push_back(current);
        }
        current = CBrowserProfile();
        path.clear();
        relative = true;
    };
    size_t begin = 0;
    bool inInstall = false;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line(platform::TrimSpaces(std::string_view(text).substr(begin, end - begin)));
        begin = end + 1;
        if (!line.empty() && line[0] == '[') {
            finish();
            inProfile = platform::StartsWithNoCase(line, "[Profile");
            inInstall = platform::StartsWithNoCase(line, "[Install");
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        // The first install section that names a default wins.
        if (inInstall && key == "Default" && installDefault.empty())
            installDefault = value;
        if (!inProfile)
            continue;
        if (key == "Name")
            current.name = value;
        else if (key == "Path")
            path = value;
        else if (key == "IsRelative")
            relative = value != "0";
        else if (key == "Default")
            current.isDefault = value == "1";
    }
    finish();
    if (!installDefault.empty()) {
        // The install default may be written relative to `base` or as a full path, so both forms
        // are compared. It overrides the "Default=1" marks: every profile is set anew, and if none
        // matches, none stays marked.
        const std::string wanted = base + "/" + installDefault;
        for (CBrowserProfile& profile : out)
            profile.isDefault = profile.directory == wanted || profile.directory == installDefault;
    }
    return out;
}

std::vector<CBrowserProfile> ChromiumProfiles(const std::string& base) {
    std::vector<CBrowserProfile> out;
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr)
        return out;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // rfind() from position 0 tests just the beginning, so "Profile 1" passes and "Guest
        // Profile" does not.
        if (name != "Default" && name.rfind("Profile ", 0) != 0)
            continue;
        CBrowserProfile profile;
        profile.browser = CBrowserProfile::Browser::Chromium;
        profile.name = name;
        profile.directory = base + "/" + name;
        profile.isDefault = name == "Default";
        if (platform::DirectoryExists(profile.directory))
            out.push_back(profile);
    }
    closedir(dir);
    return out;
}

} // namespace

std::string CBrowserProfile::BookmarkFile() const {
    return directory + (browser == Browser::Firefox ? "/places.sqlite" : "/Bookmarks");
}

bool CBrowserProfile::InUse(std::string& why) const {
    if (browser == Browser::Firefox) {
        const std::string lock = directory + "/lock";
        // A stale link does not settle the matter; the lock on ".parentlock" is asked next.
        if (LinkHeld(LinkTarget(lock), ':', false)) {
            why = "Firefox is running on the profile (\"" + lock + "\")";
            return true;
        }
        if (FileLocked(directory + "/.parentlock")) {
            why = "Firefox is running on the profile (\"" + directory + "/.parentlock\" is locked)";
            return true;
        }
        return false;
    }
    // The link stands one level up, so for ".../chromium/Default" it is
    // ".../chromium/SingletonLock", and one running Chromium marks all profiles of that folder as
    // in use.
    const size_t slash = directory.rfind('/');
    const std::string lock = directory.substr(0, slash == std::string::npos ? 0 : slash) +
                             "/SingletonLock";
    if (LinkHeld(LinkTarget(lock), '-', true)) {
        why = "Chromium is running on the profile (\"" + lock + "\")";
        return true;
    }
    return false;
}

std::string CBrowserProfiles::FirefoxFolder() {
    return Home() + "/.mozilla/firefox";
}

std::string CBrowserProfiles::ChromiumFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty variable counts as unset.
    return (config && *config ? std::string(config) : Home() + "/.config") + "/chromium";
}

std::vector<CBrowserProfile> CBrowserProfiles::Find(CBrowserProfile::Browser browser) {
    std::vector<CBrowserProfile> out = browser == CBrowserProfile::Browser::Firefox
                                           ? ReadProfilesIni(FirefoxFolder())
                                           : ChromiumProfiles(ChromiumFolder());
    // The stable sort leaves the other profiles in the order they were found.
    std::stable_sort(out.begin(), out.end(),
                     [](const CBrowserProfile& a, const CBrowserProfile& b) {
                         return a.isDefault && !b.isDefault;
                     });
    return out;
}

bool CBrowserProfiles::Default(CBrowserProfile::Browser browser, CBrowserProfile& profile) {
    const std::vector<CBrowserProfile> found = Find(browser);
    if (found.empty())
        return false;
    // If no profile is marked as default, this is simply the first one found. On false, `profile`
    // is left untouched.
    profile = found.front();
    return true;
}
