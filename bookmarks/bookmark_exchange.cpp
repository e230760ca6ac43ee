/*
 * Moves bookmarks between one in-memory tree and the stores of several browsers, in either
 * direction. An HTML or profile import fills a scratch tree and its own report and merges both
 * only if the read succeeds; a folder import merges whatever it managed to read. Exports work
 * straight from the shared tree, so what earlier imports merged is written out too. Failures
 * become "what: why" texts that pile up in one list, while the bool results tell direct callers
 * whether their own step worked. Firefox's database is read through a temporary copy that lives
 * only as long as the read.
 */
#include "bookmarks/bookmark_exchange.h"

#include "bookmarks/bookmark.h"
#include "bookmarks/browser_profiles.h"
#include "bookmarks/chromium_bookmarks.h"
#include "bookmarks/firefox_places.h"
#include "bookmarks/exchange_choice.h"
#include "bookmarks/favorites_folder.h"
#include "bookmarks/netscape_file.h"
#include "browser/browser_settings.h"
#include "platform/base/error.h"
#include "platform/kernel/file.h"
#include "resources/string_table.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These texts are held as plain strings, whereas the folder and Netscape failures are looked up by
// number in the string table.
constexpr const char* kImportFileFailed = "Could not import the bookmark file";
constexpr const char* kExportFileFailed = "Could not export to the bookmark file";

// A browser value other than Firefox gets the Chromium text, matching the else branches of
// ImportProfile and ExportProfile.
const char* ImportFailed(const CBrowserProfile& profile) {
    return profile.browser == CBrowserProfile::Browser::Firefox
               ? "Could not import Firefox bookmarks"
               : "Could not import Chromium bookmarks";
}

const char* ExportFailed(const CBrowserProfile& profile) {
    return profile.browser == CBrowserProfile::Browser::Firefox ? "Could not export to Firefox"
                                                                : "Could not export to Chromium";
}

const char* BrowserName(CBrowserProfile::Browser browser) {
    return browser == CBrowserProfile::Browser::Firefox ? "Firefox" : "Chromium";
}

/// A copy of Firefox's database (with its write-ahead log), read instead of the file
/// itself. Removed with the object.
class Snapshot {
  public:
    // Makes the private directory and fills it. On false, error holds the reason and the
    // destructor still removes whatever was created.
    bool Take(const std::string& database, std::string& error) {
        base = platform::TempDirectory() + "tarnwick-places-XXXXXX";
        // mkdtemp overwrites the six X characters in place, so base holds the real directory name
        // afterwards. The directory is accessible to its owner only, which keeps the copied
        // bookmarks from other users.
        if (mkdtemp(base.data()) == nullptr) {
            error = std::string(std::strerror(errno)) + ": '" + base + "'";
            // An empty base tells the destructor that there is no directory to clean up.
            base.clear();
            return false;
        }
        // SQLite finds a write-ahead log by adding "-wal" to the database's name, so both copies
        // must share this stem.
        copy = base + "/places.sqlite";
        // A running Firefox may write its log or move it into the database between the two
        // copies, which would lose what it wrote last: the copy is taken again until neither
        // file changed while it was made.
        for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
            // Taken before either file is copied; a stamp taken later would miss a change made
            // during the first copy.
            const FileStamps before = Stamps(database);
            // The copy call below does not replace an existing file, so the files of the previous
            // attempt have to go first. Removing the log also keeps an old one from being paired
            // with a newer database when the log has vanished in between.
            platform::DeleteFile(copy);
            platform::DeleteFile(copy + "-wal");
            if (!platform::CopyFile(database, copy, true)) {
                error = platform::ErrorText(platform::GetLastError()) + ": '" + database + "'";
                return false;
            }
            // The result is ignored because a database without a pending log has no such file, and
            // the main file alone is then complete.
            platform::CopyFile(database + "-wal", copy + "-wal", true);
            if (Stamps(database) == before)
                break;
        }
        return true;
    }
    ~Snapshot() {
        if (base.empty())
            return;
        // Besides the two copied files, SQLite may have created "-shm" or "-journal" next to the
        // copy while it was open. All must be gone before rmdir, which removes only an empty
        // directory.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            platform::DeleteFile(copy + suffix);
        rmdir(base.c_str());
    }
    const std::string& Path() const { return copy; }

  private:
    // Bounds the retries, so that a database that keeps changing cannot hold up the import
    // forever.
    static constexpr int kCopyAttempts = 20;

    /// What tells that the database or its log changed: identity, size and change time.
    struct FileStamps {
        struct Stamp {
            dev_t device = 0;
            ino_t inode = 0;
            // The -1 of a missing file differs from the 0 of an empty one, so a log that appears
            // or disappears between two stamps counts as a change, while a log missing both times
            // compares equal.
            off_t size = -1;
            struct timespec changed {};
            // Compares field by field because timespec has no equality operator. The nanoseconds
            // matter: two writes within one second may leave the size unchanged.
            bool operator==(const Stamp& other) const {
                return device == other.device && inode == other.inode && size == other.size &&
                       changed.tv_sec == other.changed.tv_sec &&
                       changed.tv_nsec == other.changed.tv_nsec;
            }
        };
        Stamp database;
        Stamp log;
        bool operator==(const FileStamps& other) const {
            return database == other.database && log == other.log;
        }
    };

    static FileStamps::Stamp StampOf(const std::string& path) {
        FileStamps::Stamp stamp;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0)
            stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
        return stamp;
    }
    static FileStamps Stamps(const std::string& database) {
        return {StampOf(database), StampOf(database + "-wal")};
    }

    // Empty as long as no directory exists.
    std::string base;
    std::string copy;
};

/// The path with its extension replaced by "bak".
std::string BackupPath(const std::string& path) {
    // A dot counts as the start of an extension only after the last slash. "/p/bookmark.htm" gives
    // "/p/bookmark.bak", but in "/a.b/file" the dot at 2 lies before the slash at 4, so the result
    // is "/a.b/file.bak".
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".bak";
    return path.substr(0, dot) + ".bak";
}

} // namespace

bool CBookmarkExchange::Fail(unsigned textId, const std::string& reason) {
    return Fail(resources::LoadString(textId), reason);
}

// Returns false in every case, so that callers can record a failure and return it in one
// expression.
bool CBookmarkExchange::Fail(const std::string& what, const std::string& reason) {
    messages.push_back(what + ": " + reason);
    return false;
}

// Synchronize passes both tests below. Since all imports come first, a bookmark read from one
// browser reaches the others in the same run. The results of the steps are dropped here: each
// failure is already in messages, and one browser's failure does not stop the next.
void CBookmarkExchange::Run(Command command, const CExchangeChoice& choice) {
    if (command != Command::Export) {
        if (choice.ie)
            ImportFavorites();
        if (choice.ns3)
            ImportNetscape3();
        if (choice.ns4)
            ImportNetscape4(choice.profiles);
        if (choice.firefox)
            ImportFirefox();
        if (choice.chromium)
            ImportChromium();
    }
    if (command != Command::Import) {
        if (choice.ie)
            ExportFavorites();
        if (choice.ns3)
            ExportNetscape3();
        if (choice.ns4)
            ExportNetscape4(choice.profiles);
        if (choice.firefox)
            ExportFirefox();
        if (choice.chromium)
            ExportChromium();
    }
}

bool CBookmarkExchange::ImportFavorites() {
    std::string directory, error;
    if (!GetIeFavoritesFolder(directory, error))
        return Fail(341, error);
    CBookmark scratch(nullptr, "");
    // Gets the shared report directly, not a separate part as in ImportHtml, because partly read
    // content is merged as well.
    const bool read = CFavoritesFolder::Import(directory, scratch, report, error);
    // Whatever could be read is merged, even when a part of the folder could not.
    root.MergeFrom(scratch);
    return read || Fail(341, error);
}

bool CBookmarkExchange::ImportFolder(const std::string& directory) {
    std::string error;
    CBookmark scratch(nullptr, "");
    const bool read = CFavoritesFolder::Import(directory, scratch, report, error);
    root.MergeFrom(scratch);
    return read || Fail(341, error);
}

// The caller supplies the failure text, so that the Netscape imports and a file picked by the user
// share this code.
bool CBookmarkExchange::ImportHtml(const std::string& path, const std::string& what) {
    std::string error;
    CBookmark scratch(nullptr, "");
    CExchangeReport part;
    if (!CNetscapeFile::ParseFile(path, scratch, part, error))
        return Fail(what, error);
    // Reached only after a successful read; a failed file adds nothing to the report or the tree.
    report.Add(part);
    root.MergeFrom(scratch);
    return true;
}

bool CBookmarkExchange::ImportNetscape3() {
    std::string path, error;
    if (!GetNs3BookmarkFile(path, error))
        return Fail(342, error);
    return ImportHtml(path, resources::LoadString(342));
}

bool CBookmarkExchange::ImportNetscape4(const std::vector<std::string>& profiles) {
    bool ok = true;
    for (const std::string& profile : profiles) {
        std::string path, error;
        if (!GetNsUserBookmarkFile(profile, path, error)) {
            // A profile whose file cannot be located is skipped but remembered: with the first of
            // two missing and the second read, the second is merged and the result is still false.
            ok = Fail(343, error);
            continue;
        }
        // A file that cannot be read ends the import: later profiles are not imported.
        if (!ImportHtml(path, resources::LoadString(343)))
            return false;
    }
    return ok;
}

bool CBookmarkExchange::ImportFile(const std::string& path) {
    return ImportHtml(path, kImportFileFailed);
}

bool CBookmarkExchange::ExportFavorites() {
    std::string directory, error;
    if (!GetIeFavoritesFolder(directory, error))
        return Fail(344, error);
    return ExportFolder(directory);
}

bool CBookmarkExchange::ExportFolder(const std::string& directory) {
    std::string error;
    if (!CFavoritesFolder::Export(directory, root, report, error))
        return Fail(344, error);
    return true;
}

bool CBookmarkExchange::WriteNetscape(const std::string& path, unsigned textId) {
    // The browser's own file is kept once as ".bak"; an existing backup is left alone. It is
    // copied rather than moved, so that the new file replaces the old one in place and keeps
    // its access rights (a profile's bookmarks are its owner's only).
    platform::CopyFile(path, BackupPath(path), true);
    if (!platform::WriteWholeFile(path, CNetscapeFile::Write(root, &report)))
        return Fail(textId, platform::ErrorText(platform::GetLastError()) + ": '" + path + "'");
    return true;
}

bool CBookmarkExchange::ExportNetscape3() {
    std::string path, error;
    if (!GetNs3BookmarkFile(path, error))
        return Fail(345, error);
    return WriteNetscape(path, 345);
}

bool CBookmarkExchange::ExportNetscape4(const std::vector<std::string>& profiles) {
    bool ok = true;
    for (const std::string& profile : profiles) {
        std::string path, error;
        if (!GetNsUserBookmarkFile(profile, path, error)) {
            ok = Fail(346, error);
            continue;
        }
        // The write stands left of && so that it runs even after an earlier profile failed; the
        // other order would skip it once ok is false.
        ok = WriteNetscape(path, 346) && ok;
    }
    return ok;
}

// Unlike WriteNetscape, this makes no ".bak" copy of a file already at the path.
bool CBookmarkExchange::ExportFile(const std::string& path) {
    if (!platform::WriteWholeFile(path, CNetscapeFile::Write(root, &report)))
        return Fail(kExportFileFailed,
                    platform::ErrorText(platform::GetLastError()) + ": '" + path + "'");
    return true;
}

bool CBookmarkExchange::ImportFirefox() {
    CBrowserProfile profile;
    if (!CBrowserProfiles::Default(CBrowserProfile::Browser::Firefox, profile))
        return Fail("Could not import Firefox bookmarks", "No Firefox profile was found");
    return ImportProfile(profile);
}

bool CBookmarkExchange::ExportFirefox() {
    CBrowserProfile profile;
    if (!CBrowserProfiles::Default(CBrowserProfile::Browser::Firefox, profile))
        return Fail("Could not export to Firefox", "No Firefox profile was found");
    return ExportProfile(profile);
}

bool CBookmarkExchange::ImportChromium() {
    CBrowserProfile profile;
    if (!CBrowserProfiles::Default(CBrowserProfile::Browser::Chromium, profile))
        return Fail("Could not import Chromium bookmarks", "No Chromium profile was found");
    return ImportProfile(profile);
}

bool CBookmarkExchange::ExportChromium() {
    CBrowserProfile profile;
    if (!CBrowserProfiles::Default(CBrowserProfile::Browser::Chromium, profile))
        return Fail("Could not export to Chromium", "No Chromium profile was found");
    return ExportProfile(profile);
}

// The snapshot must outlive the read, so both stay in the same block. Only the scratch tree and
// the part report leave it.
bool CBookmarkExchange::ImportProfile(const CBrowserProfile& profile) {
    const std::string file = profile.BookmarkFile();
    CBookmark scratch(nullptr, "");
    CExchangeReport part;
    std::string error;
    bool read = false;
    if (profile.browser == CBrowserProfile::Browser::Firefox) {
        // Always from a copy: Firefox holds its database locked while it runs, and even a
        // reader would leave files of its own in the profile.
        Snapshot snapshot;
        if (!snapshot.Take(file, error))
            return Fail(ImportFailed(profile), error);
        read = CFirefoxPlaces::Read(snapshot.Path(), scratch, part, error);
    } else {
        // Chromium writes the file only once the profile has a bookmark.
        std::string text;
        // A profile without the file has nothing to import, which counts as success and leaves no
        // message.
        if (!platform::FileExists(file))
            return true;
        if (!platform::ReadWholeFile(file, text))
            return Fail(ImportFailed(profile),
                        platform::ErrorText(platform::GetLastError()) + ": '" + file + "'");
        read = CChromiumBookmarks::Read(text, scratch, part, error);
    }
    if (!read)
        return Fail(ImportFailed(profile), error);
    report.Add(part);
    root.MergeFrom(scratch);
    return true;
}

bool CBookmarkExchange::ExportProfile(const CBrowserProfile& profile) {
    std::string why;
    // Firefox and Chromium keep their bookmarks in memory and write them back: a file
    // changed under a running browser would be lost or would damage its profile.
    if (profile.InUse(why))
        return Fail(ExportFailed(profile), why + "; close " + BrowserName(profile.browser) +
                                               " and export again");
    const std::string file = profile.BookmarkFile();
    std::string error;
    if (profile.browser == CBrowserProfile::Browser::Firefox) {
        if (!platform::FileExists(file))
            return Fail(ExportFailed(profile), "The profile has no bookmark database yet: '" +
                                                   file + "'");
        // Merges into the profile's real database, not a snapshot, which is why the InUse check
        // has to come first.
        return CFirefoxPlaces::Merge(file, root, report, error) ||
               Fail(ExportFailed(profile), error);
    }
    std::string text, merged;
    // A missing file leaves text empty and the merge starts from that. A file that exists but
    // cannot be read ends the export here, before the write below could replace content that was
    // never seen.
    if (platform::FileExists(file) && !platform::ReadWholeFile(file, text))
        return Fail(ExportFailed(profile),
                    platform::ErrorText(platform::GetLastError()) + ": '" + file + "'");
    // The result is built completely in memory, so a failed merge leaves the profile's file
    // untouched.
    if (!CChromiumBookmarks::Merge(text, root, merged, report, error))
        return Fail(ExportFailed(profile), error + ": '" + file + "'");
    if (!platform::WriteWholeFile(file, merged))
        return Fail(ExportFailed(profile),
                    platform::ErrorText(platform::GetLastError()) + ": '" + file + "'");
    return true;
}
