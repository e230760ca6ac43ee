#pragma once

#include <string>

class CBookmark;
struct CExchangeReport;

/// The Netscape bookmark HTML format, which Netscape Navigator keeps its bookmarks in and
/// which Firefox and Chromium write when they export bookmarks and read when they import.
class CNetscapeFile {
  public:
    /// Folders nested deeper than this below the file's root keep their bookmarks one level
    /// up; nothing deeper is created. Firefox keeps as many.
    static constexpr int kMaxDepth = 255;
    /// Names and notes are cut to this many bytes.
    static constexpr size_t kMaxText = 4096;
    /// URLs longer than this are not bookmarks worth keeping.
    static constexpr size_t kMaxUrl = 65536;
    /// Files larger than this are refused.
    static constexpr size_t kMaxFileSize = 64u << 20;

    /// The file's text for the tree below `root` (the root itself has no heading), in the
    /// order the user sees it, with the toolbar and the unfiled folder marked as browsers
    /// mark them. Script URLs are left out (counted in `report`).
    static std::string Write(const CBookmark& root, CExchangeReport* report = nullptr);
    /// Reads the file's text into `root`; false with `error` when the text is no bookmark
    /// file at all. Skipped entries and dropped NUL bytes are counted in `report`.
    static bool Parse(std::string text, CBookmark& root, CExchangeReport& report,
                      std::string& error);
    /// Reads the file at `path` (see Parse).
    static bool ParseFile(const std::string& path, CBookmark& root, CExchangeReport& report,
                          std::string& error);
    /// Whether the URL is one the import refuses (javascript:, vbscript:, data:), read as a
    /// browser reads it.
    static bool IsRefusedUrl(const std::string& url);
};
