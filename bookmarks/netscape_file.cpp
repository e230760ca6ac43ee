#include "bookmarks/netscape_file.h"

#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_html_reader.h"
#include "bookmarks/bookmark_url.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/html_text.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/kernel/file.h"

#include <algorithm>
#include <memory>

namespace {

using Piece = CBookmarkHtmlReader::Piece;

void Line(std::string& out, int level, const std::string& text) {
    out.append(static_cast<size_t>(level) * 4, ' ');
    out += text;
    out += "\r\n";
}

/// ` NAME="seconds"`, or nothing for a date that is not set: browsers drop both dates of a
/// bookmark whose dates they find wrong, and 0 is one.
std::string DateText(const char* name, std::time_t time) {
    if (time <= 0)
        return {};
    return std::string(" ") + name + "=\"" + std::to_string(static_cast<unsigned long long>(time)) +
           "\"";
}

/// The three dates, the modification never before the creation.
std::string Dates(const CBookmark& node, bool visit) {
    const std::time_t modified = std::max(node.modified, node.created);
    return DateText("ADD_DATE", node.created) + (visit ? DateText("LAST_VISIT", node.visited) : "") +
           DateText("LAST_MODIFIED", modified);
}

std::string Escaped(const std::string& text) {
    return EscapeHtmlText(text, true);
}

void WriteItem(std::string& out, const CBookmark& item, int level, CExchangeReport* report) {
    if (item.IsSeparator()) {
        Line(out, level, "<HR>");
        return;
    }
    // A script URL is not handed to a browser, whatever way it came into the tree.
    if (IsRefusedBookmarkUrl(item.Url())) {
        if (report != nullptr)
            ++report->refusedScheme;
        return;
    }
    Line(out, level,
         "<DT><A HREF=\"" + Escaped(item.Url()) + "\"" + Dates(item, true) + ">" +
             Escaped(item.Name()) + "</A>");
    if (!item.Note().empty())
        Line(out, level, "<DD>" + Escaped(item.Note()));
}

const char* RoleAttribute(CBookmark::Role role) {
    switch (role) {
    case CBookmark::Role::Toolbar:
        return " PERSONAL_TOOLBAR_FOLDER=\"true\"";
    case CBookmark::Role::Unfiled:
        return " UNFILED_BOOKMARKS_FOLDER=\"true\"";
    case CBookmark::Role::None:
        break;
    }
    return "";
}

void WriteFolder(std::string& out, const CBookmark& folder, int level, bool heading,
                 CExchangeReport* report) {
    if (heading) {
        Line(out, level,
             "<DT><H3 FOLDED" + Dates(folder, false) + RoleAttribute(folder.role) + ">" +
                 Escaped(folder.Name()) + "</H3>");
        if (!folder.Note().empty())
            Line(out, level, "<DD>" + Escaped(folder.Note()));
    }
    Line(out, level, "<DL><p>");
    for (const CBookmark* child : folder.Children()) {
        if (child->IsFolder())
            WriteFolder(out, *child, level + 1, true, report);
        else
            WriteItem(out, *child, level + 1, report);
    }
    Line(out, level, "</DL><p>");
}

/// A date attribute: decimal seconds since 1970; Firefox once wrote microseconds. Anything
/// else is 0.
std::time_t DateAttribute(const Piece& tag, std::string_view name) {
    const std::string text(platform::TrimSpaces(tag.Attribute(name)));
    if (text.empty() || text.size() > 17 || !platform::IsAllDigits(text))
        return 0;
    unsigned long long value = std::stoull(text);
    if (value > 100000000000ULL)
        value /= 1000000ULL;
    return value > 0xFFFFFFFFULL ? 0 : static_cast<std::time_t>(value);
}

/// The dates of an imported node made whole: a missing creation date is the time of the
/// import, and the modification date is never before the creation date.
void SettleDates(CBookmark& node, std::time_t now) {
    if (node.created <= 0)
        node.created = now;
    if (node.modified < node.created)
        node.modified = node.created;
}

/// Line breaks of a note as the tree keeps them: CR LF.
std::string NoteText(std::string_view raw) {
    const std::string decoded = DecodeHtmlText(platform::TrimSpaces(raw));
    std::string out;
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == '\r')
            continue;
        if (decoded[i] == '\n')
            out += '\r';
        out += decoded[i];
    }
    return out;
}

/// A title on one line: line breaks and tabs become spaces.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    }
    return text;
}

/// Tags that end the text of a title or a note: the file's structure.
bool IsStructural(const Piece& piece) {
    for (const char* name : {"A", "H3", "DT", "DL", "DD", "HR", "H1"}) {
        if (piece.name == name)
            return true;
    }
    return false;
}

class HtmlImport {
  public:
    HtmlImport(std::string_view text, CBookmark& root, CExchangeReport& report)
        : reader(text), root(root), current(&root), last(&root), report(report),
          now(platform::Now()) {}

    void Run() {
        Piece piece;
        while (Fetch(piece))
            Take(piece);
    }

  private:
    bool Fetch(Piece& piece) {
        if (held) {
            held = false;
            piece = std::move(heldPiece);
            return true;
        }
        return reader.Next(piece);
    }

    /// The raw text after a tag up to the end tag `until` (inline markup such as <b> left
    /// out) or up to the next tag of the file's structure, which is read next.
    std::string Collect(std::string_view until, size_t limit) {
        std::string out;
        Piece piece;
        while (Fetch(piece)) {
            if (piece.kind == Piece::Kind::Text) {
                if (out.size() < limit)
                    out.append(piece.text.substr(0, limit - out.size()));
                continue;
            }
            if (piece.closing && piece.name == until)
                break;
            if (IsStructural(piece)) {
                heldPiece = std::move(piece);
                held = true;
                break;
            }
        }
        return out;
    }

    void Take(const Piece& tag) {
        if (tag.kind != Piece::Kind::Tag)
            return;
        if (tag.closing) {
            if (tag.name == "DL")
                CloseList();
            return;
        }
        if (tag.name == "A")
            Link(tag);
        else if (tag.name == "DD")
            Note();
        else if (tag.name == "DL")
            OpenList();
        else if (tag.name == "H3")
            Heading(tag);
        else if (tag.name == "HR")
            Separator();
    }

    std::string Cut(const std::string& text) {
        if (text.size() <= CNetscapeFile::kMaxText)
            return text;
        ++report.shortened;
        return CutUtf8(text, CNetscapeFile::kMaxText);
    }

    std::string Title(std::string_view until) {
        // Cut before decoding, so a huge title costs no more than a short one.
        const std::string raw = Collect(until, 8 * CNetscapeFile::kMaxText + 1);
        return Cut(OneLine(DecodeHtmlText(platform::TrimSpaces(raw))));
    }

    void Note() {
        const std::string raw = Collect("DD", 8 * CNetscapeFile::kMaxText + 1);
        if (last != &root)
            last->SetNote(Cut(NoteText(raw)));
    }

    // Lists that were flattened did not change `current`, so their closing tags are counted off
    // first. Surplus closing tags stop at the root, so the import cannot climb out of the tree it
    // was given.
    void CloseList() {
        if (flattenedLists > 0) {
            --flattenedLists;
            return;
        }
        if (current->Parent() == nullptr || current == &root)
            return;
        last = current;
        current = current->Parent();
    }

    void OpenList() {
        if (pendingFlatten) {
            pendingFlatten = false;
            ++flattenedLists;
            return;
        }
        current = last;
    }

    void Link(const Piece& tag) {
        pendingFlatten = false;
        const std::string url = NormalizeBookmarkUrl(DecodeHtmlText(tag.Attribute("HREF")));
        const std::string name = Title("A");
        if (url.empty())
            return void(++report.skippedNoUrl);
        if (url.size() > CNetscapeFile::kMaxUrl)
            return void(++report.skippedHuge);
        if (IsRefusedBookmarkUrl(url))
            return void(++report.refusedScheme);
        auto item = std::make_unique<CBookmark>(nullptr, name, url);
        if (current->AddChild(item.get()) != bookmark_error::kOk)
            return;
        last = item.release();
        last->created = DateAttribute(tag, "ADD_DATE");
        last->visited = DateAttribute(tag, "LAST_VISIT");
        last->modified = DateAttribute(tag, "LAST_MODIFIED");
        SettleDates(*last, now);
        ++report.items;
    }

    void Heading(const Piece& tag) {
        const std::string name = Title("H3");
        if (current->Depth() >= CNetscapeFile::kMaxDepth) {
            ++report.flattened;
            pendingFlatten = true;
            last = current;
            return;
        }
        pendingFlatten = false;
        auto folder = std::make_unique<CBookmark>(nullptr, name);
        const int result = current->AddChild(folder.get());
        if (result == bookmark_error::kDuplicate) {
            // A second folder of the same name: its content joins the first.
            last = current->Folders().Find(folder->Name());
            return;
        }
        if (result != bookmark_error::kOk)
            return;
        last = folder.release();
        last->created = DateAttribute(tag, "ADD_DATE");
        last->modified = DateAttribute(tag, "LAST_MODIFIED");
        SettleDates(*last, now);
        last->visited = last->created;
        TakeRole(tag);
        ++report.folders;
    }

    /// The toolbar and the unfiled bookmarks are marked on folders of the file's root; the
    /// first of each counts.
    void TakeRole(const Piece& tag) {
        if (current != &root)
            return;
        CBookmark::Role role = CBookmark::Role::None;
        if (IsTrue(tag, "PERSONAL_TOOLBAR_FOLDER"))
            role = CBookmark::Role::Toolbar;
        else if (IsTrue(tag, "UNFILED_BOOKMARKS_FOLDER"))
            role = CBookmark::Role::Unfiled;
        if (root.FolderWithRole(role) == nullptr)
            last->role = role;
    }

    static bool IsTrue(const Piece& tag, std::string_view name) {
        return tag.HasAttribute(name) && !platform::EqualsNoCase(tag.Attribute(name), "false");
    }

    void Separator() {
        auto item = std::make_unique<CBookmark>(nullptr, "", "");
        if (current->AddChild(item.get()) == bookmark_error::kOk)
            item.release();
    }

    CBookmarkHtmlReader reader;
    Piece heldPiece;
    bool held = false;
    CBookmark& root;
    CBookmark* current;
    CBookmark* last;
    CExchangeReport& report;
    std::time_t now;
    // Set between a heading that was too deep and its list; OpenList then turns it into one more
    // level of `flattenedLists`.
    bool pendingFlatten = false;
    size_t flattenedLists = 0;
};

} // namespace

std::string CNetscapeFile::Write(const CBookmark& root, CExchangeReport* report) {
    std::string out;
    Line(out, 0, "<!DOCTYPE NETSCAPE-Bookmark-file-1>");
    Line(out, 0, "<!Generator - Tarnwick 3.0>");
    // Firefox and Chromium read the file as UTF-8 only when it says so.
    Line(out, 0, "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">");
    Line(out, 0, "<TITLE>" + EscapeHtmlText(root.Name()) + "</TITLE>");
    Line(out, 0, "<H1>" + EscapeHtmlText(root.Name()) + "</H1>");
    WriteFolder(out, root, 0, false, report);
    return out;
}

bool CNetscapeFile::Parse(std::string text, CBookmark& root, CExchangeReport& report,
                          std::string& error) {
    if (text.size() > kMaxFileSize) {
        error = "The file is too large for a bookmark file";
        return false;
    }
    // Browsers drop NUL bytes and read on; so does the import, and says how many it dropped.
    const size_t before = text.size();
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    report.droppedNul += static_cast<unsigned>(before - text.size());
    HtmlImport(text, root, report).Run();
    return true;
}

bool CNetscapeFile::ParseFile(const std::string& path, CBookmark& root, CExchangeReport& report,
                              std::string& error) {
    uint64_t size = 0;
    // Checked before reading, so an oversized file is not loaded into memory. If the size cannot
    // be had, the read below decides and supplies the error; Parse checks the size again in case
    // the file has grown.
    if (platform::GetFileSize(path, size) && size > kMaxFileSize) {
        error = "'" + path + "' is too large for a bookmark file";
        return false;
    }
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        error = platform::ErrorText(platform::GetLastError()) + ": '" + path + "'";
        return false;
    }
    return Parse(std::move(text), root, report, error);
}

bool CNetscapeFile::IsRefusedUrl(const std::string& url) {
    return IsRefusedBookmarkUrl(url);
}
