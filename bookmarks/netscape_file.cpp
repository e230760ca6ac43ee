#include "bookmarks/netscape_file.h"

#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/html_text.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/kernel/file.h"
#include "prefetch/html/html_tag_parser.h"

#include <memory>

namespace {

void Line(std::string& out, int level, const std::string& text) {
    out.append(static_cast<size_t>(level) * 4, ' ');
    out += text;
    out += "\r\n";
}

std::string Number(std::time_t time) {
    return std::to_string(time < 0 ? 0 : static_cast<unsigned long long>(time));
}

void WriteItem(std::string& out, const CBookmark& item, int level) {
    if (item.IsSeparator()) {
        Line(out, level, "<HR>");
        return;
    }
    Line(out, level,
         "<DT><A HREF=\"" + EscapeHtmlText(item.Url()) + "\" ADD_DATE=\"" + Number(item.created) +
             "\" LAST_VISIT=\"" + Number(item.visited) + "\" LAST_MODIFIED=\"" +
             Number(item.modified) + "\">" + EscapeHtmlText(item.Name()) + "</A>");
    if (!item.Note().empty())
        Line(out, level, "<DD>" + EscapeHtmlText(item.Note(), true));
}

void WriteFolder(std::string& out, const CBookmark& folder, int level, bool heading) {
    if (heading) {
        Line(out, level,
             "<DT><H3 FOLDED ADD_DATE=\"" + Number(folder.created) + "\" LAST_MODIFIED=\"" +
                 Number(folder.modified) + "\">" + EscapeHtmlText(folder.Name()) + "</H3>");
        if (!folder.Note().empty())
            Line(out, level, "<DD>" + EscapeHtmlText(folder.Note(), true));
    }
    Line(out, level, "<DL><p>");
    for (const CBookmark* sub : folder.Folders())
        WriteFolder(out, *sub, level + 1, true);
    for (const CBookmark* item : folder.Items())
        WriteItem(out, *item, level + 1);
    Line(out, level, "</DL><p>");
}

/// A date attribute: decimal seconds since 1970; Firefox once wrote microseconds. Anything
/// else is 0.
std::time_t DateAttribute(const CHtmlTag& tag, const char* name) {
    const std::string text(platform::TrimSpaces(tag.GetAttribute(name)));
    if (text.empty() || text.size() > 17 || !platform::IsAllDigits(text))
        return 0;
    unsigned long long value = std::stoull(text);
    if (value > 100000000000ULL)
        value /= 1000000ULL;
    return value > 0xFFFFFFFFULL ? 0 : static_cast<std::time_t>(value);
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

class HtmlImport {
  public:
    HtmlImport(CBookmark& root, CExchangeReport& report)
        : root(root), current(&root), last(&root), report(report) {}

    void Take(const CHtmlTag& tag) {
        if (tag.IsClosing()) {
            if (tag.GetIndex() == CHtmlTag::TAG_DL)
                CloseList();
            return;
        }
        switch (tag.GetIndex()) {
        case CHtmlTag::TAG_A:
            Link(tag);
            break;
        case CHtmlTag::TAG_DD:
            if (last != &root)
                last->SetNote(Cut(NoteText(tag.GetText())));
            break;
        case CHtmlTag::TAG_DL:
            OpenList();
            break;
        case CHtmlTag::TAG_H3:
            Heading(tag);
            break;
        case CHtmlTag::TAG_HR:
            Separator();
            break;
        default:
            break;
        }
    }

  private:
    std::string Cut(const std::string& text) {
        if (text.size() <= CNetscapeFile::kMaxText)
            return text;
        ++report.shortened;
        return CutUtf8(text, CNetscapeFile::kMaxText);
    }

    std::string Title(const CHtmlTag& tag) {
        const std::string_view raw = tag.GetText();
        // Cut before decoding, so a huge title costs no more than a short one.
        return Cut(DecodeHtmlText(platform::TrimSpaces(
            raw.substr(0, std::min(raw.size(), 8 * CNetscapeFile::kMaxText)))));
    }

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

    void Link(const CHtmlTag& tag) {
        const std::string url(platform::TrimSpaces(DecodeHtmlText(tag.GetAttribute("HREF"))));
        pendingFlatten = false;
        if (url.empty())
            return void(++report.skippedNoUrl);
        if (url.size() > CNetscapeFile::kMaxUrl)
            return void(++report.skippedHuge);
        if (CNetscapeFile::IsRefusedUrl(url))
            return void(++report.refusedScheme);
        auto item = std::make_unique<CBookmark>(nullptr, Title(tag), url);
        if (current->AddChild(item.get()) != bookmark_error::kOk)
            return;
        last = item.release();
        last->created = DateAttribute(tag, "ADD_DATE");
        last->visited = DateAttribute(tag, "LAST_VISIT");
        last->modified = DateAttribute(tag, "LAST_MODIFIED");
        ++report.items;
    }

    void Heading(const CHtmlTag& tag) {
        if (current->Depth() >= CNetscapeFile::kMaxDepth) {
            ++report.flattened;
            pendingFlatten = true;
            last = current;
            return;
        }
        pendingFlatten = false;
        auto folder = std::make_unique<CBookmark>(nullptr, Title(tag));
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
        if (last->modified == 0)
            last->modified = last->created;
        last->visited = last->created;
        ++report.folders;
    }

    void Separator() {
        auto item = std::make_unique<CBookmark>(nullptr, "", "");
        if (current->AddChild(item.get()) == bookmark_error::kOk)
            item.release();
    }

    CBookmark& root;
    CBookmark* current;
    CBookmark* last;
    CExchangeReport& report;
    bool pendingFlatten = false;
    size_t flattenedLists = 0;
};

} // namespace

std::string CNetscapeFile::Write(const CBookmark& root) {
    std::string out;
    Line(out, 0, "<!DOCTYPE NETSCAPE-Bookmark-file-1>");
    Line(out, 0, "<!Generator - Tarnwick 3.0>");
    // Firefox and Chromium read the file as UTF-8 only when it says so.
    Line(out, 0, "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">");
    Line(out, 0, "<TITLE>" + EscapeHtmlText(root.Name()) + "</TITLE>");
    Line(out, 0, "<H1>" + EscapeHtmlText(root.Name()) + "</H1>");
    WriteFolder(out, root, 0, false);
    return out;
}

bool CNetscapeFile::Parse(std::string text, CBookmark& root, CExchangeReport& report,
                          std::string& error) {
    if (text.size() > kMaxFileSize) {
        error = "The file is too large for a bookmark file";
        return false;
    }
    CHtmlTagParser parser;
    parser.OpenText(std::move(text));
    HtmlImport import(root, report);
    while (const CHtmlTag* tag = parser.NextTag())
        import.Take(*tag);
    return true;
}

bool CNetscapeFile::ParseFile(const std::string& path, CBookmark& root, CExchangeReport& report,
                              std::string& error) {
    uint64_t size = 0;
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
    const std::string_view text = platform::TrimSpaces(url);
    for (const char* scheme : {"javascript:", "vbscript:", "data:", "livescript:"}) {
        if (platform::StartsWithNoCase(text, scheme))
            return true;
    }
    return false;
}
