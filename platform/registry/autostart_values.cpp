/*
 * Stores named string values as desktop entry files, one file per value. Nothing is cached:
 * lookups go through Find, which rescans the directory, parses each readable entry and matches the
 * file stem without regard to case. Set runs Check first, records the earlier file for Restore,
 * and then replaces the file by a rename. Two tests decide what may be done with a file: the
 * marker alone permits overwriting, while reading and deleting also require that the entry is not
 * hidden.
 */
#include "platform/registry/autostart_values.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/desktop_entry.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry {
namespace {

constexpr std::string_view kSuffix = ".desktop";
// Desktop entries are small; anything bigger is not one of ours.
constexpr off_t kMaxEntrySize = 64 * 1024;

// O_NONBLOCK keeps open from hanging on a FIFO that someone put in the directory. The checks use
// the open descriptor, so they apply to the very file that is read. If the file shrank after
// fstat, the text is cut to the bytes that were read.
bool ReadSmallFile(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxEntrySize;
    if (ok) {
        text.resize(static_cast<size_t>(info.st_size));
        ssize_t got = read(fd, text.data(), text.size());
        ok = got >= 0;
        text.resize(ok ? static_cast<size_t>(got) : 0);
    }
    close(fd);
    return ok;
}

// Creates each missing parent in turn: for "/home/u/.config" it tries "/home", "/home/u" and then
// the whole path. Results are ignored because existing directories fail with EEXIST; a real
// failure shows up when the temporary file cannot be created.
void MakeDirs(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            return;
    }
}

// The name becomes a file name in the autostart directory: it must name a visible file of
// that directory and nothing else.
bool ValidName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

// The temporary file sits in the target directory because rename is atomic only within one file
// system; readers see the old file or the complete new one. Its leading dot and missing suffix
// keep Scan from listing it.
DWORD WriteAtomically(const std::string& dir, const std::string& stem, const std::string& text) {
    std::string temp = dir + "/.tarnwick-" + std::to_string(getpid()) + "-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return ErrorFromErrno(errno);
    // mkstemp creates the file readable by its owner alone; this gives it the usual mode of a
    // configuration file.
    fchmod(fd, 0644);
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int err = errno;
    // close comes first in the expression so that the descriptor is released even when the write
    // failed.
    ok = (close(fd) == 0) && ok;
    std::string target = dir + "/" + stem + std::string(kSuffix);
    if (ok && rename(temp.c_str(), target.c_str()) == 0)
        return ERROR_SUCCESS;
    err = errno ? errno : err;
    unlink(temp.c_str());
    return ErrorFromErrno(err);
}

} // namespace

std::string CAutostartValues::Directory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as it would depend on the current directory.
    if (config && *config == '/')
        return std::string(config) + "/autostart";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/autostart";
}

std::vector<CAutostartValues::Entry> CAutostartValues::Scan() const {
    std::vector<Entry> entries;
    std::string dir = Directory();
    DIR* listing = opendir(dir.c_str());
    if (!listing)
        return entries;
    while (const dirent* item = readdir(listing)) {
        std::string file = item->d_name;
        if (file.size() <= kSuffix.size() || file.front() == '.' ||
            file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        Entry entry;
        entry.stem = file.substr(0, file.size() - kSuffix.size());
        // A file that cannot be read is still listed, unmarked, so that Check refuses its name
        // instead of letting Set replace it.
        if (ReadSmallFile(dir + "/" + file, entry.text)) {
            CDesktopEntry parsed = CDesktopEntry::Parse(entry.text);
            entry.marked = parsed.IsOurs();
            entry.hidden = parsed.IsHidden();
            entry.command = parsed.Command();
        }
        entries.push_back(std::move(entry));
    }
    closedir(listing);
    // Stems that differ only in case end up next to each other, which List relies on when it
    // compares a stem with just the last name it kept. The exact comparison makes the order of
    // such stems stable between scans.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        int order = CompareNoCase(a.stem, b.stem);
        return order != 0 ? order < 0 : a.stem < b.stem;
    });
    return entries;
}

bool CAutostartValues::Find(const std::string& name, Entry& found) const {
    // Prefer an entry of ours when two files differ only in case.
    bool any = false;
    for (Entry& entry : Scan()) {
        if (!EqualsNoCase(entry.stem, name))
            continue;
        if (!any || (entry.Ours() && !found.Ours()))
            found = std::move(entry);
        any = true;
    }
    return any;
}

DWORD CAutostartValues::List(std::vector<std::string>& names) const {
    names.clear();
    for (const Entry& entry : Scan()) {
        if (entry.Ours() && (names.empty() || !EqualsNoCase(names.back(), entry.stem)))
            names.push_back(entry.stem);
    }
    return ERROR_SUCCESS;
}

DWORD CAutostartValues::Get(const std::string& name, RegValue& value) const {
    Entry entry;
    if (!Find(name, entry) || !entry.Ours())
        return ERROR_FILE_NOT_FOUND;
    value.type = REG_SZ;
    value.data = entry.command;
    return ERROR_SUCCESS;
}

DWORD CAutostartValues::Check(const std::string& name, const RegValue& value) const {
    if (value.type != REG_SZ)
        return ERROR_INVALID_PARAMETER;
    if (!ValidName(name))
        return ERROR_INVALID_NAME;
    // Another program's entry of that name is never overwritten.
    Entry existing;
    // Tests the marker and not Ours(), so an entry of ours that the user disabled may be written
    // again, although Get reports it as not found.
    if (Find(name, existing) && !existing.marked)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

DWORD CAutostartValues::Set(const std::string& name, const RegValue& value,
                            Previous* previous) const {
    if (DWORD error = Check(name, value))
        return error;
    // A string ends at its first zero (callers often store the terminator).
    std::string command = value.data.substr(0, value.data.find('\0'));
    // An existing file keeps its own spelling: setting "FOO" over foo.desktop rewrites
    // foo.desktop, where using the new name would leave two files for one value. When nothing
    // exists, the stem is the name itself and Restore will remove that file.
    Previous before{name, false, {}};
    Entry existing;
    if (Find(name, existing)) // ours (Check refused others'); if the user disabled it, it is
        before = {existing.stem, true, existing.text}; // enabled again
    if (previous)
        *previous = before;
    std::string dir = Directory();
    MakeDirs(dir);
    return WriteAtomically(dir, before.stem, CDesktopEntry::Format(name, command));
}

void CAutostartValues::Restore(const Previous& previous) const {
    std::string dir = Directory();
    // The saved text goes back unchanged, so an entry that was disabled before Set is disabled
    // again.
    if (previous.existed)
        WriteAtomically(dir, previous.stem, previous.text);
    else
        unlink((dir + "/" + previous.stem + std::string(kSuffix)).c_str());
}

DWORD CAutostartValues::Delete(const std::string& name) const {
    Entry entry;
    if (!ValidName(name) || !Find(name, entry) || !entry.Ours())
        return ERROR_FILE_NOT_FOUND;
    // Uses the stem found on disk, since the caller's spelling may differ in case from the file's.
    std::string path = Directory() + "/" + entry.stem + std::string(kSuffix);
    return unlink(path.c_str()) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

void CAutostartValues::DeleteAll() const {
    std::vector<std::string> names;
    List(names);
    for (const std::string& name : names)
        Delete(name);
}

} // namespace platform::registry
