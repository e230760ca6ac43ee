#pragma once

#include <string>
#include <string_view>

class CBookmark;
struct CExchangeReport;

/// Internet Explorer's Favorites folder: one ".url" shortcut file per bookmark, one
/// directory per folder.
class CFavoritesFolder {
  public:
    /// Shortcut files larger than this are skipped as no shortcut.
    static constexpr size_t kMaxShortcutSize = 64 * 1024;
    /// Directories nested deeper than this are not read.
    static constexpr int kMaxDepth = 64;

    enum class ShortcutResult { Url, NoUrl, Binary };
    /// Reads a shortcut file's text: the first "URL=" line, in any section.
    static ShortcutResult ParseShortcut(std::string_view text, std::string& url);
    /// The two lines the program writes.
    static std::string ShortcutText(const std::string& url);
    /// A folder or bookmark name made safe as one file name: control characters and spaces
    /// become a space, characters a file name must not hold become "_", runs of one
    /// replacement collapse; "", "." and ".." become "_", and the name is cut to fit.
    static std::string SafeName(std::string_view name);

    /// Reads the directory tree into `root`; false when the directory cannot be read.
    static bool Import(const std::string& directory, CBookmark& root, CExchangeReport& report,
                       std::string& error);
    /// Writes the tree into the directory: sub-folders as directories, items as shortcut
    /// files; existing shortcut files are left alone, and nothing is written outside the
    /// directory. False only when the directory itself cannot be made.
    static bool Export(const std::string& directory, const CBookmark& root, CExchangeReport& report,
                       std::string& error);
};
