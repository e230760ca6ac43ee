#pragma once

#include <string>

class CBookmark;
struct CExchangeReport;

/// Firefox's bookmarks in a profile's "places.sqlite", read and written through SQLite.
///
/// The bookmarks menu is the tree's root; the toolbar and "Other Bookmarks" are the tree's
/// folders of those roles. Export adds what Firefox lacks (folders matched by title,
/// bookmarks by URL) in one exclusive transaction, the way Firefox itself stores them (URL
/// hash, origin, GUIDs, the counters Firefox Sync reads); nothing Firefox holds is changed.
/// SQLite's own locking refuses the write while Firefox has the database open.
class CFirefoxPlaces {
  public:
    /// Reads the database into `root`; false with `error`.
    static bool Read(const std::string& path, CBookmark& root, CExchangeReport& report,
                     std::string& error);
    /// Adds the tree to the database; false with `error` (nothing written then).
    static bool Merge(const std::string& path, const CBookmark& root, CExchangeReport& report,
                      std::string& error);
    /// The hash Firefox keeps of a URL (moz_places.url_hash).
    static long long UrlHash(const std::string& url);
};
