/*
 * Splits HTML into tags and runs of text with a single cursor, `at`, that only moves forward.
 * Next() hands out the text up to the next "<" and leaves whatever starts with "<" to ReadTag(),
 * which fills the piece, skips markup that yields nothing, or leaves the cursor in place to say
 * that the "<" is plain text. Text pieces are views, so the caller's buffer must outlive the
 * reader and the pieces taken from it.
 */
#include "bookmarks/bookmark_html_reader.h"

#include "platform/base/text.h"

#include <cstring>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// The returned view points into this piece and goes stale when the piece is filled again. A
// missing attribute and one without a value both give an empty view; HasAttribute() tells them
// apart.
std::string_view CBookmarkHtmlReader::Piece::Attribute(std::string_view upperName) const {
    for (const auto& [key, value] : attributes) {
        if (key == upperName)
            return value;
    }
    return {};
}

bool CBookmarkHtmlReader::Piece::HasAttribute(std::string_view upperName) const {
    for (const auto& attribute : attributes) {
        if (attribute.first == upperName)
            return true;
    }
    return false;
}

bool CBookmarkHtmlReader::Next(Piece& piece) {
    while (at < text.size()) {
        if (text[at] != '<') {
            const size_t end = text.find('<', at + 1);
            piece = Piece{};
            piece.text = text.substr(at, end == std::string_view::npos ? end : end - at);
            at = end == std::string_view::npos ? text.size() : end;
            return true;
        }
        const size_t start = at;
        if (ReadTag(piece))
            return true;
        // Stepping over the "<" keeps the loop from standing still: "a < b" comes out as three
        // text pieces, "a ", "<" and " b".
        if (at == start) {
            // A "<" that opens no tag ("a < b") is text.
            piece = Piece{};
            piece.text = text.substr(at, 1);
            ++at;
            return true;
        }
    }
    return false;
}

void CBookmarkHtmlReader::SkipSpaces() {
    while (at < text.size() && IsSpace(text[at]))
        ++at;
}

std::string_view CBookmarkHtmlReader::Word(const char* stops) {
    const size_t start = at;
    // strchr() also finds the zero that ends `stops`, so a NUL in the text would end a word too.
    while (at < text.size() && !IsSpace(text[at]) && std::strchr(stops, text[at]) == nullptr)
        ++at;
    return text.substr(start, at - start);
}

void CBookmarkHtmlReader::SkipComment() {
    const size_t end = text.find("-->", at);
    at = end == std::string_view::npos ? text.size() : end + 3;
}

// At a "<": reads a tag, a comment or a declaration. False with `at` unchanged when the "<"
// opens nothing; false with `at` moved past what was skipped (comments, declarations, a tag
// cut off by the end of the text).
bool CBookmarkHtmlReader::ReadTag(Piece& piece) {
    const std::string_view rest = text.substr(at);
    if (rest.substr(0, 4) == "<!--") {
        at += 4;
        SkipComment();
        return false;
    }
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
        const size_t end = text.find('>', at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        return false;
    }
    const bool closing = rest.size() >= 2 && rest[1] == '/';
    const size_t nameAt = closing ? 2 : 1;
    // A tag name starts with a letter, so "<3" leaves the cursor where it was.
    if (rest.size() <= nameAt || !IsLetter(rest[nameAt]))
        return false;
    at += nameAt;
    piece = Piece{};
    piece.kind = Piece::Kind::Tag;
    piece.closing = closing;
    piece.name = platform::ToUpperAscii(Word("/>"));
    for (;;) {
        SkipSpaces();
        if (at >= text.size())
            return false; // a tag cut off by the end of the file is no tag
        if (text[at] == '>') {
            ++at;
            return true;
        }
        if (text[at] == '/') {
            ++at;
            continue;
        }
        std::string name = platform::ToUpperAscii(Word("/>="));
        if (name.empty())
            name = std::string(1, text[at++]); // a stray "=" is read as a name, as browsers do
        SkipSpaces();
        std::string_view value;
        if (at < text.size() && text[at] == '=') {
            ++at;
            SkipSpaces();
            if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                // The value runs to the next quote of the same kind, across ">" and line ends.
                // Without one, the rest of the text goes with the tag.
                const size_t end = text.find(text[at], at + 1);
                if (end == std::string_view::npos) {
                    at = text.size();
                    return false;
                }
                value = text.substr(at + 1, end - at - 1);
                at = end + 1;
            } else {
                // Only a space or ">" ends an unquoted value, so HREF=a/b/c keeps its slashes.
                value = Word(">");
            }
        }
        // The first of two equal attributes wins. Those of a closing tag are read just to find its
        // ">".
        if (!closing && !piece.HasAttribute(name))
            piece.attributes.emplace_back(std::move(name), std::string(value));
    }
}
