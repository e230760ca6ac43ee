#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Reads a bookmark HTML file one piece at a time as a browser's parser would see it: tags
/// with their attributes (quoted values may hold "<" and ">"), the text between tags, and
/// nothing of comments (an unclosed "<!--" hides the rest of the file). Entities are left
/// as they stand; NUL bytes must be gone from the text beforehand.
class CBookmarkHtmlReader {
  public:
    struct Piece {
        enum class Kind { Tag, Text } kind = Kind::Text;
        std::string name; ///< upper-cased tag name
        bool closing = false;
        std::vector<std::pair<std::string, std::string>> attributes; ///< names upper-cased
        std::string_view text;                                       ///< a Text piece

        /// The value of the first attribute of that (upper-cased) name; empty when none.
        std::string_view Attribute(std::string_view upperName) const;
        bool HasAttribute(std::string_view upperName) const;
        bool Is(std::string_view upperName) const { return kind == Kind::Tag && name == upperName; }
    };

    explicit CBookmarkHtmlReader(std::string_view text) : text(text) {}

    /// The next piece; false at the end of the text.
    bool Next(Piece& piece);

  private:
    bool ReadTag(Piece& piece);
    void SkipComment();
    std::string_view Word(const char* stops);
    void SkipSpaces();

    std::string_view text;
    size_t at = 0;
};
