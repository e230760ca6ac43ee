/*
 * Turns a directory of shortcut files into a bookmark tree and back. Import and Export open the
 * top directory by its path and hand the descriptor to FavoritesReader or FavoritesWriter, which
 * walk down recursively and open everything below relative to the parent's descriptor. The reader
 * takes files through ReadSmallFile and ParseShortcut; the writer takes names through SafeName
 * before it creates anything. Both count into the caller's report, and trouble below the top
 * directory does not make the whole call fail.
 */
#include "bookmarks/favorites_folder.h"

#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/bookmark_url.h"
#include "bookmarks/html_text.h"
#include "bookmarks/netscape_file.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/kernel/file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves room for a number and ".url" within the 255 bytes that common file systems allow for a
// name.
constexpr size_t kMaxNameBytes = 200;

std::string SystemText(int code) {
    return std::strerror(code);
}

/// Opens a directory below `parent` without following a link, so that a planted link can
/// lead neither the import nor the export elsewhere.
int OpenDirectoryAt(int parent, const std::string& name) {
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// True with `huge` set means the file was there but over the limit; false means it could not be
// opened or read, or is no regular file. O_NONBLOCK keeps the open from waiting if the name turns
// out to be a FIFO, which the S_ISREG test then turns away.
bool ReadSmallFile(int dir, const std::string& name, std::string& text, bool& huge) {
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    huge = false;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok && static_cast<uint64_t>(info.st_size) > CFavoritesFolder::kMaxShortcutSize)
        huge = true;
    if (ok && !huge) {
        char buffer[4096];
        ssize_t got;
        // The size is checked again while reading, since the file may grow after fstat. The loop
        // stops at the first block that passes the limit, so at most one buffer too much is held.
        while ((got = read(fd, buffer, sizeof buffer)) > 0 &&
               text.size() <= CFavoritesFolder::kMaxShortcutSize)
            text.append(buffer, static_cast<size_t>(got));
        ok = got >= 0;
        huge = text.size() > CFavoritesFolder::kMaxShortcutSize;
    }
    close(fd);
    return ok;
}

// Only the last dot counts: "a.b.URL" gives the title "a.b". The title is set only when the result
// is true.
bool HasUrlExtension(const std::string& name, std::string& title) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || !platform::EqualsNoCase(name.substr(dot + 1), "url"))
        return false;
    title = name.substr(0, dot);
    return true;
}

class FavoritesReader {
  public:
    FavoritesReader(CExchangeReport& report) : report(report) {}

    // Takes over `fd`: closedir closes it together with the stream, and when fdopendir fails it is
    // closed by hand. `depth` is 0 for the directory the import starts from and grows by one per
    // level; each level keeps its descriptor open while its sub-directories are read.
    void ReadDirectory(int fd, CBookmark& folder, int depth) {
        DIR* dir = fdopendir(fd);
        if (dir == nullptr) {
            close(fd);
            return;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat info {};
            // A symbolic link is reported as a link here, so it is neither a directory nor a
            // regular file below and is passed over.
            if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                SubDirectory(dirfd(dir), name, folder, depth);
            else if (S_ISREG(info.st_mode))
                Shortcut(dirfd(dir), name, info, folder);
        }
        closedir(dir);
    }

  private:
    void SubDirectory(int parent, const std::string& name, CBookmark& folder, int depth) {
        if (depth >= CFavoritesFolder::kMaxDepth) {
            ++report.flattened;
            return;
        }
        auto sub = std::make_unique<CBookmark>(nullptr, CutUtf8(name, CNetscapeFile::kMaxText));
        // Opened before the folder joins the tree, so that a directory that cannot be opened
        // leaves no empty folder behind.
        const int fd = OpenDirectoryAt(parent, name);
        if (fd < 0)
            return;
        if (folder.AddChild(sub.get()) != bookmark_error::kOk) {
            close(fd);
            return;
        }
        ++report.folders;
        // The parent has accepted the folder, so the unique_ptr lets go of it; on the returns
        // above it still owns the node and frees it. ReadDirectory closes `fd`.
        ReadDirectory(fd, *sub.release(), depth + 1);
    }

    void Shortcut(int dir, const std::string& name, const struct stat& info, CBookmark& folder) {
        std::string title;
        if (!HasUrlExtension(name, title))
            return;
        std::string text, url;
        bool huge = false;
        if (!ReadSmallFile(dir, name, text, huge))
            return;
        if (huge)
            return void(++report.skippedHuge);
        switch (CFavoritesFolder::ParseShortcut(text, url)) {
        case CFavoritesFolder::ShortcutResult::Binary:
            return void(++report.skippedBinary);
        case CFavoritesFolder::ShortcutResult::NoUrl:
            return void(++report.skippedNoUrl);
        case CFavoritesFolder::ShortcutResult::Url:
            break;
        }
        url = NormalizeBookmarkUrl(url);
        // Tested on the normalized address, which is the form the tree would store.
        if (IsRefusedBookmarkUrl(url))
            return void(++report.refusedScheme);
        auto item = std::make_unique<CBookmark>(nullptr, title, url);
        // The file's last-write time is when the bookmark was made or last changed; it is
        // both dates, so that the modification never comes before the creation.
        if (info.st_mtime > 0 && info.st_mtime <= item->created)
            item->created = info.st_mtime;
        // When the file time is zero, negative or later than the new item's own creation date,
        // both dates stay at that creation date.
        item->modified = item->created;
        // The item is released only after the folder has accepted it; on refusal the unique_ptr
        // frees it and it is not counted.
        if (folder.AddChild(item.get()) != bookmark_error::kOk)
            return;
        item.release();
        ++report.items;
    }

    CExchangeReport& report;
};

class FavoritesWriter {
  public:
    explicit FavoritesWriter(CExchangeReport& report) : report(report) {}

    // Writes the sub-folders first, then this folder's own items. `dir` stays the caller's to
    // close; `shownPath` serves only the messages, as files are reached through descriptors.
    void WriteFolder(int dir, const CBookmark& folder, const std::string& shownPath) {
        for (const CBookmark* sub : folder.Folders()) {
            const std::string name = CFavoritesFolder::SafeName(sub->Name());
            const std::string path = shownPath + "/" + name;
            // An existing directory is used as it is, so a repeated export adds to it, and two
            // sub-folders with the same safe name share one directory. If the name belongs to a
            // file or a link, the open below fails and is reported.
            if (mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) {
                Problem(errno, path);
                continue;
            }
            const int fd = OpenDirectoryAt(dir, name);
            if (fd < 0) {
                Problem(errno, path);
                continue;
            }
            ++report.folders;
            WriteFolder(fd, *sub, path);
            close(fd);
        }
        // Two bookmarks of one folder may have the same safe name ("Home" twice): the
        // second gets a number, so that each has a file of its own.
        std::set<std::string> taken;
        for (const CBookmark* item : folder.Items()) {
            // Separators and refused addresses get no file and use up no name in `taken`.
            if (!item->IsSeparator() && !IsRefusedBookmarkUrl(item->Url()))
                WriteShortcut(dir, *item, UniqueName(CFavoritesFolder::SafeName(item->Name()), taken),
                              shownPath);
        }
    }

  private:
    /// The safe name, or it with " (2)", " (3)" … when an earlier bookmark of this folder took
    /// it (letter case aside, as the file systems of other systems compare names).
    static std::string UniqueName(const std::string& safe, std::set<std::string>& taken) {
        std::string name = safe;
        // insert reports false for a name already in the set, so the loop counts up until one is
        // new: "Home" and then "home" become "Home" and "home (2)". Each numbered name is entered
        // too, so a later bookmark really called "home (2)" has to move on as well.
        for (int n = 2; !taken.insert(platform::ToLowerAscii(name)).second; ++n)
            name = safe + " (" + std::to_string(n) + ")";
        return name;
    }

    // O_EXCL makes the open fail if the name exists in any form, so a file from before the export
    // is never overwritten, only counted as skipped.
    void WriteShortcut(int dir, const CBookmark& item, const std::string& safeName,
                       const std::string& shownPath) {
        const std::string name = safeName + ".url";
        const int fd =
            openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                ++report.skippedExisting;
            else
                Problem(errno, shownPath + "/" + name);
            return;
        }
        const std::string text = CFavoritesFolder::ShortcutText(item.Url());
        const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // Saved at once, because futimens and close may change errno before the failure is
        // reported.
        const int code = errno;
        // The file's last-write time carries the bookmark's modification date, which the
        // import reads back.
        const std::time_t modified = std::max(item.modified, item.created);
        if (ok && modified > 0) {
            // The first entry is the access time, left alone by UTIME_OMIT; the second is the
            // last-write time.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
            futimens(fd, times);
        }
        // close can be the first to report a failed write, so its result counts too. The file
        // removed here is one this call created, as O_EXCL guarantees, and no half-written
        // shortcut stays to block the next export.
        if (close(fd) != 0 || !ok) {
            unlinkat(dir, name.c_str(), 0);
            Problem(ok ? errno : code, shownPath + "/" + name);
            return;
        }
        ++report.items;
    }

    void Problem(int code, const std::string& path) {
        report.problems.push_back(SystemText(code) + ": '" + path + "'");
    }

    CExchangeReport& report;
};

} // namespace

// A NUL byte anywhere makes the text binary, even after a good URL line. Otherwise the first line
// whose key is "url", in any letter case, decides: if its address is empty the result is NoUrl,
// and later lines are not tried.
CFavoritesFolder::ShortcutResult CFavoritesFolder::ParseShortcut(std::string_view text,
                                                                 std::string& url) {
    if (text.find('\0') != std::string_view::npos)
        return ShortcutResult::Binary;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = platform::TrimSpaces(text.substr(begin, end - begin));
        // Without a final newline `end` is the text's size, so `begin` passes it and the loop ends
        // after this line.
        begin = end + 1;
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == ';' || eq == std::string_view::npos)
            continue;
        if (platform::EqualsNoCase(platform::TrimSpaces(line.substr(0, eq)), "url")) {
            url = NormalizeBookmarkUrl(line.substr(eq + 1));
            return url.empty() ? ShortcutResult::NoUrl : ShortcutResult::Url;
        }
    }
    return ShortcutResult::NoUrl;
}

// ParseShortcut reads this back: the section line has no "=" and is passed over.
std::string CFavoritesFolder::ShortcutText(const std::string& url) {
    return "[InternetShortcut]\r\nURL=" + url + "\r\n";
}

// `lastReplacement` is what collapses runs: "a?*b" gives "a_b", as both characters turn into "_",
// while "a: b" gives "a_ b", since the replacement changes. An ordinary character resets it.
std::string CFavoritesFolder::SafeName(std::string_view name) {
    std::string out;
    char lastReplacement = 0;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        char replacement = 0;
        // The control characters must be tested first: strchr also finds the terminating NUL, so a
        // NUL in the name would otherwise become "_".
        if (u < 0x20 || c == ' ' || u == 0x7F)
            replacement = ' ';
        else if (std::strchr("\"'*,/:;<>?\\|", c) != nullptr)
            replacement = '_';
        if (replacement == 0) {
            out += c;
            lastReplacement = 0;
            continue;
        }
        if (replacement != lastReplacement)
            out += replacement;
        lastReplacement = replacement;
    }
    out = CutUtf8(out, kMaxNameBytes);
    // Tested after the cut, so that the final name is the one judged. A name of nothing but spaces
    // becomes "_" too.
    if (out.empty() || out == "." || out == ".." || platform::TrimSpaces(out).empty())
        return "_";
    return out;
}

// Only the top directory has to open; entries below it that cannot be read are left out and the
// result is still true. The reader closes `fd`, so there is no close here.
bool CFavoritesFolder::Import(const std::string& directory, CBookmark& root,
                              CExchangeReport& report, std::string& error) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemText(errno) + ": '" + directory + "'";
        return false;
    }
    // Each bookmark's visit date is the time of the import, as a new node's is.
    FavoritesReader(report).ReadDirectory(fd, root, 0);
    return true;
}

bool CFavoritesFolder::Export(const std::string& directory, const CBookmark& root,
                              CExchangeReport& report, std::string& error) {
    // A blank name creates nothing. The open below decides whether the export can go on, whether
    // the directory was just made or already there.
    if (!platform::TrimSpaces(directory).empty())
        platform::CreateDirectories(directory);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemText(errno) + ": '" + directory + "'";
        return false;
    }
    // Unlike the reader, the writer leaves this descriptor open, so it is closed here. Failures
    // inside are listed in the report's problems and do not change the result.
    FavoritesWriter(report).WriteFolder(fd, root, directory);
    close(fd);
    return true;
}
