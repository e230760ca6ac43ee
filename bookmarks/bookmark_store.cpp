/*
 * Loads and saves the bookmark tree as one file, and keeps a damaged file from being written over
 * when no copy of it could be made. Load empties the tree first and, on damage, calls
 * KeepDamagedCopy, which sets saveRefused if copying failed. Save then refuses while a file is
 * still at that path, and a successful save lifts the refusal.
 */
#include "bookmarks/bookmark_store.h"

#include "app/options.h"
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_file.h"
#include "platform/base/error.h"
#include "platform/kernel/file.h"

CBookmarkStore::CBookmarkStore(std::string dataDirectory) : directory(std::move(dataDirectory)) {}

std::string CBookmarkStore::Path() const {
    // Worked out on each call, so a change of the option takes effect at the next load or save.
    std::string dir = directory.empty() ? TheOptions().dmDataDirectory : directory;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + "bookmark.dat";
}

CBookmarkStore::LoadResult CBookmarkStore::Load(CBookmark& root) {
    const std::string path = Path();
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
    if (CBookmarkFile::Read(text, root, damage))
        return LoadResult::Loaded;
    // Start empty rather than with a part of the tree that would replace the whole file
    // at the next save.
    root.Clear();
    KeepDamagedCopy(damage);
    return LoadResult::Damaged;
}

bool CBookmarkStore::KeepDamagedCopy(const std::string& reason) {
    const std::string path = Path();
    std::string message = "The bookmark file \"" + path + "\" is damaged (" + reason +
                          "). Tarnwick starts with an empty bookmark tree and leaves the file "
                          "as it is";
    // Tries "bookmark.dat.damaged", then ".damaged.1" up to ".damaged.99", going on to the next
    // number only while the name just tried is taken.
    for (int n = 0; n < 100; ++n) {
        const std::string copy = path + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
        if (platform::CopyFile(path, copy, true)) {
            damagedCopy = copy;
            return SetError(message + "; a copy of it is kept as \"" + copy + "\".");
        }
        // The name was free and the copy failed all the same, so another number would not help.
        if (!platform::FileExists(copy))
            break;
    }
    saveRefused = true;
    return SetError(message + ". No copy of it could be made (" +
                    platform::ErrorText(platform::GetLastError()) +
                    "), so bookmarks are not saved until it is moved away.");
}

bool CBookmarkStore::Save(const CBookmark& root) {
    const std::string path = Path();
    // Once the damaged file has been moved away there is nothing left to protect, and saving works
    // again.
    if (saveRefused && platform::FileExists(path))
        return SetError("The damaged bookmark file \"" + path +
                        "\" has no copy yet; it is not written over.");
    const size_t slash = path.rfind('/');
    // The result is not checked: without the directory the write below fails and reports the
    // reason.
    if (slash != std::string::npos && slash > 0)
        platform::CreateDirectories(path.substr(0, slash));
    if (!platform::WriteWholeFile(path, CBookmarkFile::Write(root)))
        return SetError("Could not save the bookmark file \"" + path +
                        "\": " + platform::ErrorText(platform::GetLastError()));
    saveRefused = false;
    return true;
}
