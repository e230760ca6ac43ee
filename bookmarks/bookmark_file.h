#pragma once

#include <string>
#include <string_view>

class CBookmark;

/// The text of "bookmark.dat": the root's content, one FOLDER or ITEM block per node,
/// attribute lines "KEY=value", lines ending in CR LF, one TAB of indentation per level.
class CBookmarkFile {
  public:
    /// Nodes deeper than this are left out of the file (with their subtree).
    static constexpr int kMaxDepth = 4095;

    /// The root's content as the file holds it.
    static std::string Write(const CBookmark& root);
    /// What a reading found.
    struct ReadCounts {
        size_t folders = 0;
        size_t items = 0;
        size_t unreadableLines = 0; ///< lines holding binary data, skipped
        size_t lines = 0;
    };
    /// Reads a file's text into `root` (added to what it holds). Returns false when the text
    /// is damaged (lines of binary data, or a block cut off by the end of the file), with the
    /// reason in `damage`; everything readable, before and after the damage, is in the tree.
    static bool Read(std::string_view text, CBookmark& root, std::string& damage,
                     ReadCounts* counts = nullptr);

    /// A note on one line: CR becomes "\" and LF becomes "n".
    static std::string EscapeNote(const std::string& note);
    /// Every "\n" pair becomes CR LF.
    static std::string UnescapeNote(const std::string& text);
};
