#pragma once

#include "app/errors/error_handler.h"
#include "bookmarks/bookmark_file.h"

#include <string>

class CBookmark;

/// Loads and saves the bookmark tree in "bookmark.dat" of a data directory.
///
/// Saving writes a new file beside the old one, flushes it and renames it over the old one,
/// so a crash or a full disk mid-save leaves the previous file; temporary files left by a
/// save that was killed are removed by the next one. A file found damaged at loading gives
/// the tree whatever could be read of it, and is never written over before a copy of it
/// exists beside it: the load reports the damage (how much was read, naming the file and
/// the copy), a save while no copy could be made is refused, and so is replacing it with an
/// empty tree when nothing could be read.
class CBookmarkStore : public CErrorHandler {
  public:
    /// `dataDirectory` empty: the option "DM data directory".
    explicit CBookmarkStore(std::string dataDirectory = {});

    std::string Path() const;

    enum class LoadResult { Loaded, Missing, Failed, Damaged };
    /// Reads the file into `root` (emptied first). Missing: no file yet (first start), not
    /// an error to show. Failed: unreadable; Damaged: see above. The error text says what.
    LoadResult Load(CBookmark& root);
    /// Writes the tree; false with the error text.
    bool Save(const CBookmark& root);

    /// Where the damaged file was copied; empty when none.
    const std::string& DamagedCopy() const { return damagedCopy; }

  private:
    bool KeepDamagedCopy(const std::string& reason, const CBookmarkFile::ReadCounts& counts);
    void RemoveStaleTemporaries() const;

    std::string directory;
    std::string damagedCopy;
    bool saveRefused = false;
    bool damagedLoad = false;
};
