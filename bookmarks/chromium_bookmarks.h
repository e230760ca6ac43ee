#pragma once

#include <ctime>
#include <string>
#include <string_view>

class CBookmark;
struct CExchangeReport;

/// Chromium's bookmark file, "Bookmarks" in a profile folder: JSON with three roots (the
/// bookmarks bar, "Other bookmarks" and the mobile bookmarks) and a checksum over the tree
/// that Chromium checks when it loads the file.
///
/// The bar is the tree's toolbar folder; "Other bookmarks" is the rest of the tree's root;
/// the mobile bookmarks come in as a folder of that name. Export adds to the file what it
/// lacks (folders matched by name, bookmarks by URL) and leaves everything else in it, ids,
/// GUIDs and Chromium's own data included, as it was.
class CChromiumBookmarks {
  public:
    /// Files larger than this are refused.
    static constexpr size_t kMaxFileSize = 64u << 20;

    /// Reads the file's text into `root`; false with `error` when it is no bookmark file.
    static bool Read(std::string_view text, CBookmark& root, CExchangeReport& report,
                     std::string& error);
    /// The file's text with the tree added (`text` empty: a new file); false with `error`
    /// when the text is no bookmark file.
    static bool Merge(std::string_view text, const CBookmark& root, std::string& out,
                      CExchangeReport& report, std::string& error);
    /// The checksum Chromium expects of the file's tree; empty when it is no bookmark file.
    static std::string Checksum(std::string_view text);

    /// Chromium's dates: microseconds since 1 January 1601.
    static std::time_t FromChromeTime(std::string_view text);
    static std::string ToChromeTime(std::time_t time);
};
