#include "bookmarks/bookmark_file.h"

#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_date.h"
#include "bookmarks/bookmark_errors.h"
#include "platform/base/text.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void Line(std::string& out, const std::string& indent, const char* keyword) {
    out += indent;
    out += keyword;
    out += "\r\n";
}

void Value(std::string& out, const std::string& indent, const char* key, const std::string& value) {
    out += indent;
    out += '\t';
    out += key;
    out += '=';
    // A control character would end the line or make the reader take it for damage.
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 && c != '\t') || u == 0x7F ? ' ' : c;
    }
    out += "\r\n";
}

void WriteNode(std::string& out, const CBookmark& node, int depth) {
    if (depth > CBookmarkFile::kMaxDepth)
        return;
    const std::string indent(static_cast<size_t>(depth - 1), '\t');
    if (!node.IsFolder()) {
        Line(out, indent, "ITEM");
        Value(out, indent, "NAME", node.Name());
        Value(out, indent, "URL", node.Url());
        Value(out, indent, "NOTE", CBookmarkFile::EscapeNote(node.Note()));
        Value(out, indent, "CREATED", FormatBookmarkDate(node.created));
        Value(out, indent, "MODIFIED", FormatBookmarkDate(node.modified));
        Value(out, indent, "VISITED", FormatBookmarkDate(node.visited));
        Value(out, indent, "AUTO", node.autoAdded ? "1" : "0");
        Line(out, indent, "ENDITEM");
        return;
    }
    Line(out, indent, "FOLDER");
    Value(out, indent, "NAME", node.Name());
    Value(out, indent, "NOTE", CBookmarkFile::EscapeNote(node.Note()));
    Value(out, indent, "CREATED", FormatBookmarkDate(node.created));
    Value(out, indent, "MODIFIED", FormatBookmarkDate(node.modified));
    Value(out, indent, "VISITED", FormatBookmarkDate(node.visited));
    if (node.role != CBookmark::Role::None)
        Value(out, indent, "ROLE", node.role == CBookmark::Role::Toolbar ? "toolbar" : "unfiled");
    // Folders and items in the order the user sees them: a reader takes each block as it
    // comes, so an older one still reads the file (it merely shows folders first).
    for (const CBookmark* child : node.Children())
        WriteNode(out, *child, depth + 1);
    Line(out, indent, "ENDFOLDER");
}

/// The keyword of a trimmed line: its text up to the first space, TAB, ",", ";", "\" or "/".
std::string_view Keyword(std::string_view line) {
    // "=" is not among the separators, so "NAME=ITEM" is one keyword and cannot be taken for the
    // start of an item. A separator at position 0 leaves the line whole.
    const size_t end = line.find_first_of(" \t,;\\/");
    return end == std::string_view::npos || end == 0 ? line : line.substr(0, end);
}

/// One open block while reading: a folder, an item, or a folder nested too deep, whose
/// content goes to the nearest folder above it.
struct Frame {
    // The node the block's lines fill in or, for a flattened frame, the folder that receives the
    // content instead. The tree owns it, not the frame.
    CBookmark* node;
    bool item;
    bool flattened;
};

class Reader {
  public:
    // The root's frame stays at the bottom: Take never pops it, so the stack is not empty on any
    // line.
    explicit Reader(CBookmark& root) { stack.push_back({&root, false, false}); }

    /// False when the text ended reading (a top-level ENDFOLDER).
    bool Take(std::string_view line) {
        const std::string_view keyword = Keyword(line);
        Frame& top = stack.back();
        if (top.item)
            return TakeItemLine(keyword, line), true;
        if (platform::EqualsNoCase(keyword, "ENDFOLDER")) {
            if (stack.size() == 1)
                return false;
            if (!stack.back().flattened)
                --depth;
            stack.pop_back();
            return true;
        }
        if (platform::EqualsNoCase(keyword, "FOLDER"))
            return OpenFolder(), true;
        if (platform::EqualsNoCase(keyword, "ITEM"))
            return OpenItem(), true;
        std::string key, value;
        if (!top.flattened && Split(line, key, value)) {
            TakeFolderValue(*top.node, key, value);
        }
        return true;
    }

    /// Blocks left open at the end.
    size_t OpenBlocks() const { return stack.size() - 1; }
    size_t Folders() const { return folders; }
    size_t Items() const { return items; }

  private:
    // Searches from the innermost block outwards, so the content of several flattened folders
    // nested in each other ends up in the same real folder.
    CBookmark* Folder() const {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            if (!it->item && !it->flattened)
                return it->node;
        }
        return stack.front().node;
    }

    void OpenFolder() {
        CBookmark* parent = Folder();
        if (depth + 1 > CBookmarkFile::kMaxDepth) {
            stack.push_back({parent, false, true});
            return;
        }
        auto folder = std::make_unique<CBookmark>(parent, CBookmark::Kind::Folder);
        if (parent->AddChild(folder.get()) != bookmark_error::kOk) {
            stack.push_back({parent, false, true});
            return;
        }
        stack.push_back({folder.release(), false, false});
        ++depth;
        ++folders;
    }

    void TakeFolderValue(CBookmark& folder, const std::string& key, const std::string& value) {
        if (platform::EqualsNoCase(key, "NAME"))
            folder.SetName(value);
        else if (platform::EqualsNoCase(key, "NOTE"))
            folder.SetNote(CBookmarkFile::UnescapeNote(value));
        else if (platform::EqualsNoCase(key, "CREATED"))
            folder.created = ParseBookmarkDate(value);
        else if (platform::EqualsNoCase(key, "MODIFIED"))
            folder.modified = ParseBookmarkDate(value);
        else if (platform::EqualsNoCase(key, "VISITED"))
            folder.visited = ParseBookmarkDate(value);
        else if (platform::EqualsNoCase(key, "ROLE"))
            TakeRole(folder, value);
    }

    /// A role is kept only for a folder of the root, and only for the first one of it.
    static void TakeRole(CBookmark& folder, const std::string& value) {
        CBookmark::Role role = CBookmark::Role::None;
        if (platform::EqualsNoCase(value, "toolbar"))
            role = CBookmark::Role::Toolbar;
        else if (platform::EqualsNoCase(value, "unfiled"))
            role = CBookmark::Role::Unfiled;
        const CBookmark* parent = folder.Parent();
        if (parent != nullptr && parent->Parent() == nullptr &&
            parent->FolderWithRole(role) == nullptr)
            folder.role = role;
    }

    void OpenItem() {
        CBookmark* parent = Folder();
        auto item = std::make_unique<CBookmark>(parent, CBookmark::Kind::Item);
        if (parent->AddChild(item.get()) != bookmark_error::kOk) {
            // Its lines then read as part of the enclosing body, which ignores item keys
            // other than NAME and NOTE; ENDITEM is ignored there too.
            return;
        }
        stack.push_back({item.release(), true, false});
        ++items;
    }

    void TakeItemLine(std::string_view keyword, std::string_view line) {
        CBookmark& item = *stack.back().node;
        if (platform::EqualsNoCase(keyword, "ENDITEM")) {
            stack.pop_back();
            return;
        }
        std::string key, value;
        if (!Split(line, key, value))
            return;
        if (platform::EqualsNoCase(key, "NAME"))
            item.SetName(value);
        else if (platform::EqualsNoCase(key, "URL"))
            item.SetUrl(value);
        else if (platform::EqualsNoCase(key, "NOTE"))
            item.SetNote(CBookmarkFile::UnescapeNote(value));
        else if (platform::EqualsNoCase(key, "CREATED"))
            item.created = ParseBookmarkDate(value);
        else if (platform::EqualsNoCase(key, "MODIFIED"))
            item.modified = ParseBookmarkDate(value);
        else if (platform::EqualsNoCase(key, "VISITED"))
            item.visited = ParseBookmarkDate(value);
        else if (platform::EqualsNoCase(key, "AUTO"))
            item.autoAdded = std::atol(value.c_str()) != 0;
    }

    // Splits at the first "=" only, so "URL=x?a=b" gives the key "URL" and the value "x?a=b". A
    // line without "=", or starting with it, is no attribute.
    static bool Split(std::string_view line, std::string& key, std::string& value) {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            return false;
        key.assign(platform::TrimSpaces(line.substr(0, eq)));
        value.assign(platform::TrimSpaces(line.substr(eq + 1)));
        return true;
    }

    std::vector<Frame> stack;
    size_t folders = 0;
    size_t items = 0;
    int depth = 0; ///< of the innermost folder read, the root's children being 1
};

} // namespace

std::string CBookmarkFile::Write(const CBookmark& root) {
    std::string out;
    for (const CBookmark* child : root.Children())
        WriteNode(out, *child, 1);
    return out;
}

namespace {

/// A line no writer of the file makes: one holding a NUL or another control character
/// than TAB (a disk block of zeros, or the file overwritten with something else).
bool IsBinaryLine(std::string_view line) {
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\r') || u == 0x7F)
            return true;
    }
    return false;
}

} // namespace

bool CBookmarkFile::Read(std::string_view text, CBookmark& root, std::string& damage,
                         ReadCounts* counts) {
    Reader reader(root);
    size_t begin = 0;
    size_t lineNumber = 0;
    size_t binaryLines = 0;
    size_t firstBinary = 0;
    bool stopped = false;
    while (begin < text.size() && !stopped) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        ++lineNumber;
        const std::string_view line = platform::TrimSpaces(text.substr(begin, end - begin));
        begin = end + 1;
        if (IsBinaryLine(line)) {
            // Skipped, and the reading goes on: the lines after a damaged stretch are still
            // the user's bookmarks.
            if (binaryLines++ == 0)
                firstBinary = lineNumber;
            continue;
        }
        stopped = !line.empty() && !reader.Take(line);
    }
    if (counts != nullptr)
        *counts = {reader.Folders(), reader.Items(), binaryLines, lineNumber};
    damage.clear();
    if (binaryLines != 0)
        damage = std::to_string(binaryLines) + (binaryLines == 1 ? " line" : " lines") +
                 " holding binary data, the first being line " + std::to_string(firstBinary) +
                 ", could not be read";
    if (!stopped && reader.OpenBlocks() != 0) {
        damage += damage.empty() ? "it" : "; it";
        damage += " ends inside a block that is never closed, after line " +
                  std::to_string(lineNumber);
    }
    return damage.empty();
}

std::string CBookmarkFile::EscapeNote(const std::string& note) {
    std::string out;
    out.reserve(note.size());
    // A CR LF pair thus turns into the two characters "\" and "n", the pair that UnescapeNote
    // looks for.
    for (char c : note)
        out += c == '\r' ? '\\' : c == '\n' ? 'n' : c;
    return out;
}

std::string CBookmarkFile::UnescapeNote(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
