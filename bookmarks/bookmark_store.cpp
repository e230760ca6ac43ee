/*
 * Maps the bookmark tree to one file on disk and keeps a damaged file from being lost. Load()
 * leaves two flags that Save() obeys: `damagedLoad`, set when the text was damaged, and
 * `saveRefused`, set when no copy of that file could be made either. Both are cleared once the
 * file on disk matches the tree. Save() sweeps away the temporary files of dead processes before
 * it looks at anything else.
 */
#include "bookmarks/bookmark_store.h"

#include "app/options.h"
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_file.h"
#include "platform/base/error.h"
#include "platform/kernel/file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

CBookmarkStore::CBookmarkStore(std::string dataDirectory) : directory(std::move(dataDirectory)) {}

std::string CBookmarkStore::Path() const {
    // The option is read at each call, so a store without a directory of its own follows a changed
    // option.
    std::string dir = directory.empty() ? TheOptions().dmDataDirectory : directory;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + "bookmark.dat";
}

CBookmarkStore::LoadResult CBookmarkStore::Load(CBookmark& root) {
    const std::string path = Path();
    // Emptied before the file is looked at, so that Missing and Failed leave an empty tree too,
    // not the previous content.
    root.Clear();
    if (!platform::FileExists(path))
        return LoadResult::Missing;
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        SetError("Could not read the bookmark file \"" + path +
                 "\": " + platform::ErrorText(platform::GetLastError()));
        return LoadResult::Failed;
    }
    std::string damage;
    CBookmarkFile::ReadCounts counts;
    if (CBookmarkFile::Read(text, root, damage, &counts))
        return LoadResult::Loaded;
    // Everything readable is loaded; the file itself is copied before any save replaces it.
    damagedLoad = true;
    KeepDamagedCopy(damage, counts);
    return LoadResult::Damaged;
}

bool CBookmarkStore::KeepDamagedCopy(const std::string& reason,
                                     const CBookmarkFile::ReadCounts& counts) {
    const std::string path = Path();
    std::string message = "The bookmark file \"" + path + "\" is damaged: " + reason + ". ";
    if (counts.folders + counts.items == 0)
        message += "Nothing in it could be read, and the file is left as it is";
    else
        message += std::to_string(counts.items) + " bookmarks and " +
                   std::to_string(counts.folders) + " folders could be read and are loaded" +
                   (counts.unreadableLines == 0
                        ? std::string()
                        : "; what stood in the " + std::to_string(counts.unreadableLines) +
                              " unreadable lines is missing from the tree");
    // Tries "bookmark.dat.damaged", then ".damaged.1" up to ".damaged.99", so that copies of
    // earlier damage are kept. When a copy fails though its name is free, the cause is another
    // one, such as a full disk, and further names would not help.
    for (int n = 0; n < 100; ++n) {
        const std::string copy = path + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
        if (platform::CopyFile(path, copy, true)) {
            damagedCopy = copy;
            return SetError(message + "; a copy of it is kept as \"" + copy + "\".");
        }
        if (!platform::FileExists(copy))
            break;
    }
    // Reached when copying failed and also when all 100 names are taken.
    saveRefused = true;
    return SetError(message + ". No copy of it could be made (" +
                    platform::ErrorText(platform::GetLastError()) +
                    "), so bookmarks are not saved until it is moved away.");
}

bool CBookmarkStore::Save(const CBookmark& root) {
    const std::string path = Path();
    RemoveStaleTemporaries();
    // The file is looked for at each save: once the user has moved it away there is nothing left
    // to protect, and saving works again.
    if (saveRefused && platform::FileExists(path))
        return SetError("The damaged bookmark file \"" + path +
                        "\" has no copy yet; it is not written over.");
    // Nothing could be read from a damaged file and nothing was added since: an empty tree
    // does not replace it.
    if (damagedLoad && root.Children().empty() && platform::FileExists(path))
        return SetError("Nothing could be read from the damaged bookmark file \"" + path +
                        "\"; it is kept as it is rather than replaced by an empty one.");
    const size_t slash = path.rfind('/');
    // A bare file name, or a file directly under "/", has no directory to create.
    if (slash != std::string::npos && slash > 0)
        platform::CreateDirectories(path.substr(0, slash));
    const std::string text = CBookmarkFile::Write(root);
    // A tree that did not change since it was read (the common save at exit) leaves the
    // file as it is: no rewrite of a big file, and nothing replaced needlessly.
    std::string current;
    if (platform::ReadWholeFile(path, current) && current == text) {
        saveRefused = damagedLoad = false;
        return true;
    }
    if (!platform::WriteWholeFile(path, text))
        return SetError("Could not save the bookmark file \"" + path +
                        "\": " + platform::ErrorText(platform::GetLastError()));
    // Reached only after a successful write, so a failed one leaves both guards standing.
    saveRefused = false;
    damagedLoad = false;
    return true;
}

void CBookmarkStore::RemoveStaleTemporaries() const {
    const std::string path = Path();
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    const std::string prefix = "." + path.substr(slash + 1) + ".";
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return;
    // A save's temporary file is named ".bookmark.dat.<pid>.<n>.<random>.tmp"; one whose
    // process is gone was left by a save cut off by a kill.
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        // At least one character must stand between prefix and ".tmp"; the length test comes first
        // so that `name.size() - 4` cannot wrap.
        if (name.size() <= prefix.size() + 4 || name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - 4) != ".tmp")
            continue;
        const std::string rest(name.substr(prefix.size()));
        char* end = nullptr;
        // "812.3.x.tmp" gives 812 with `end` on the dot. Files of this very process are left
        // alone, as a save of its own may be using them.
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (pid <= 0 || end == nullptr || *end != '.' || pid == getpid())
            continue;
        // Signal 0 only asks whether the process exists. ESRCH alone proves that it is gone; EPERM
        // would mean that it lives under another user.
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(listing), entry->d_name, 0);
    }
    closedir(listing);
}
