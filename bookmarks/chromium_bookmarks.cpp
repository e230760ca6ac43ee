/*
 * Converts between the bookmark tree and Chromium's JSON file. Read() parses the text and lets
 * Reader copy its roots into the tree, filtering URLs and counting in the report what was taken or
 * left out. Merge() goes the other way: it starts from the existing file or a fresh one, lets
 * Merger add what is lacking without removing anything, and computes the checksum last, over the
 * finished roots. Both directions rely on ParseFile() for a "roots" object and on the time
 * conversions at the end.
 */
#include "bookmarks/chromium_bookmarks.h"

#include "app/crypto_library.h"
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_url.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/html_text.h"
#include "bookmarks/json_document.h"
#include "bookmarks/netscape_file.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"

#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr long long kEpochDelta = 11644473600LL; // seconds from 1601 to 1970
constexpr const char* kRoots[] = {"bookmark_bar", "other", "synced"};
// Chromium reads JSON nested at most 200 deep, and each folder takes two levels (its object
// and its array of children): folders deeper than this keep their content one level up, or
// Chromium could not read the file at all.
constexpr int kMaxChromiumDepth = 90;

/// The MD5 Chromium keeps of the tree: over every node in file order, its id, its title as
/// UTF-16 (little-endian), its type and, for a bookmark, its URL.
class Checksummer {
  public:
    /// Without libcrypto the sum is empty, as Chromium's own files without one are.
    Checksummer() : crypto(LoadCrypto(error)) {
        // A null `context` stands for "no sum" from here on: Update() does nothing and Hex()
        // returns an empty string, so callers need no check of their own.
        context = crypto != nullptr ? crypto->md_ctx_new() : nullptr;
        if (context != nullptr && crypto->digest_init(context, crypto->md5(), nullptr) != 1) {
            crypto->md_ctx_free(context);
            context = nullptr;
        }
    }
    ~Checksummer() {
        if (context != nullptr)
            crypto->md_ctx_free(context);
    }
    // A copy would free the same context a second time.
    Checksummer(const Checksummer&) = delete;
    Checksummer& operator=(const Checksummer&) = delete;

    // Feeds the node, then its subtree, so a parent comes before its children. Dates and GUIDs are
    // not fed: changing them leaves the sum alone, while another id, name, URL or order changes
    // it. Whatever is not a "url" is fed as a folder.
    void Node(const CJsonDocument& node) {
        const std::string type = node.Text("type");
        Update(node.Text("id"));
        UpdateUtf16(node.Text("name"));
        if (type == "url") {
            Update("url");
            Update(node.Text("url"));
            return;
        }
        Update("folder");
        if (const CJsonDocument* children = node.Find("children")) {
            for (const CJsonDocument& child : children->items)
                Node(child);
        }
    }

    // Finishing the digest uses up the context, so the sum can be taken once per object.
    std::string Hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (context == nullptr || crypto->digest_final(context, digest, &size) != 1)
            return {};
        std::string out;
        char pair[3];
        for (unsigned int i = 0; i < size; ++i) {
            std::snprintf(pair, sizeof pair, "%02x", digest[i]);
            out += pair;
        }
        return out;
    }

  private:
    void Update(std::string_view bytes) {
        if (context != nullptr)
            crypto->digest_update(context, bytes.data(), bytes.size());
    }

    void UpdateUtf16(std::string_view utf8) {
        std::string bytes;
        for (size_t i = 0; i < utf8.size();) {
            // Decode() moves `i` past the character, which is why the loop head has no step.
            uint32_t code = Decode(utf8, i);
            auto unit = [&bytes](uint32_t u) {
                bytes += static_cast<char>(u & 0xFF);
                bytes += static_cast<char>((u >> 8) & 0xFF);
            };
            // Characters beyond 16 bits become a surrogate pair. U+1F600 less 0x10000 is 0xF600;
            // its upper bits, 0x3D, give D83D and its lower ten, 0x200, give DE00, fed as the
            // bytes 3D D8 00 DE.
            if (code >= 0x10000) {
                code -= 0x10000;
                unit(0xD800 + (code >> 10));
                unit(0xDC00 + (code & 0x3FF));
            } else {
                unit(code);
            }
        }
        Update(bytes);
    }

    static uint32_t Decode(std::string_view s, size_t& i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A stray continuation byte, or a character cut off by the end of the string, becomes
        // U+FFFD. Only one byte is passed over, so the loop always moves on and the following
        // bytes are looked at again.
        if (length == 1 || i + static_cast<size_t>(length) > s.size()) {
            ++i;
            return c < 0x80 ? c : 0xFFFD;
        }
        // The mask strips the length bits of the first byte, and each further byte adds six bits.
        // C3 A9 has length 2: C3 & 1F is 3, and 3 << 6 | 29 gives E9.
        uint32_t code = c & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(length);
        return code;
    }

    // Must stay declared before `crypto`: members are initialised in this order, and LoadCrypto()
    // is handed this string while `crypto` is being set.
    std::string error;
    const CryptoApi* crypto;
    EVP_MD_CTX* context;
};

std::string ChecksumOf(const CJsonDocument& file) {
    const CJsonDocument* roots = file.Find("roots");
    if (roots == nullptr || !roots->IsObject())
        return {};
    Checksummer sum;
    // The roots are fed in the fixed order of kRoots, however the file orders them; one that is
    // missing is passed over.
    for (const char* name : kRoots) {
        if (const CJsonDocument* root = roots->Find(name))
            sum.Node(*root);
    }
    return sum.Hex();
}

// On success "roots" is there and is an object. Read() and Merge() rely on it and dereference
// Find("roots") without a check. The size is tested first, so that an oversized text is never
// parsed.
bool ParseFile(std::string_view text, CJsonDocument& file, std::string& error) {
    if (text.size() > CChromiumBookmarks::kMaxFileSize) {
        error = "The file is too large for a bookmark file";
        return false;
    }
    if (!file.Parse(text, error))
        return false;
    const CJsonDocument* roots = file.Find("roots");
    if (roots == nullptr || !roots->IsObject()) {
        error = "It holds no Chromium bookmarks";
        return false;
    }
    return true;
}

// Copies a Chromium folder into a folder of the tree, going down through Folder() and SubFolder()
// by turns. `depth` is the level of the folder being filled, with the tree's root at 0. Children
// of a type other than "folder" and "url" are passed over.
class Reader {
  public:
    explicit Reader(CExchangeReport& report) : report(report) {}

    void Folder(const CJsonDocument& node, CBookmark& folder, int depth) {
        const CJsonDocument* children = node.Find("children");
        if (children == nullptr)
            return;
        for (const CJsonDocument& child : children->items) {
            if (child.Text("type") == "folder")
                SubFolder(child, folder, depth);
            else if (child.Text("type") == "url")
                Item(child, folder);
        }
    }

    // Gives a node usable dates: a missing creation date becomes now, and the modification date is
    // never earlier than the creation. A visit date that is missing or "0" stays 0.
    static void Dates(const CJsonDocument& node, CBookmark& into, const char* modifiedKey) {
        into.created = CChromiumBookmarks::FromChromeTime(node.Text("date_added"));
        into.modified = CChromiumBookmarks::FromChromeTime(node.Text(modifiedKey));
        into.visited = CChromiumBookmarks::FromChromeTime(node.Text("date_last_used"));
        if (into.created <= 0)
            into.created = platform::Now();
        if (into.modified < into.created)
            into.modified = into.created;
    }

  private:
    void SubFolder(const CJsonDocument& node, CBookmark& parent, int depth) {
        // At the depth limit no folder is made: its children go into `parent`, and `depth` stays
        // the same, so folders further down are flattened into it as well.
        if (depth >= CNetscapeFile::kMaxDepth) {
            ++report.flattened;
            return Folder(node, parent, depth);
        }
        auto folder = std::make_unique<CBookmark>(nullptr, CutUtf8(node.Text("name"),
                                                                   CNetscapeFile::kMaxText));
        CBookmark* target = folder.get();
        // The tree owns the folder only when kOk comes back, hence the release() in that case
        // alone; otherwise the unique_ptr deletes it. For a duplicate the content goes into the
        // folder that already has the name, looked up by the cut name the new one carries.
        const int result = parent.AddChild(folder.get());
        if (result == bookmark_error::kDuplicate)
            target = parent.Folders().Find(folder->Name());
        else if (result != bookmark_error::kOk)
            return;
        else
            folder.release();
        // A folder that was there before keeps its dates and is not counted.
        if (result == bookmark_error::kOk) {
            Dates(node, *target, "date_modified");
            ++report.folders;
        }
        Folder(node, *target, depth + 1);
    }

    void Item(const CJsonDocument& node, CBookmark& parent) {
        // The cleaned URL is the one checked, measured and stored, so a URL of nothing but spaces
        // counts as having none.
        const std::string url = NormalizeBookmarkUrl(node.Text("url"));
        if (url.empty())
            return void(++report.skippedNoUrl);
        if (url.size() > CNetscapeFile::kMaxUrl)
            return void(++report.skippedHuge);
        if (IsRefusedBookmarkUrl(url))
            return void(++report.refusedScheme);
        auto item = std::make_unique<CBookmark>(
            nullptr, CutUtf8(node.Text("name"), CNetscapeFile::kMaxText), url);
        // Passing "date_added" as the modification key makes a bookmark's modification date equal
        // to its creation date.
        Dates(node, *item, "date_added");
        // A bookmark the parent does not accept is deleted with `item` and appears in no count.
        if (parent.AddChild(item.get()) != bookmark_error::kOk)
            return;
        item.release();
        ++report.items;
    }

    CExchangeReport& report;
};

/// Adds the tree's nodes that a Chromium folder lacks.
class Merger {
  public:
    // The ids in use must be known before the first NewNode() call, so the roots are walked here.
    // The file needs its "roots" object by now.
    Merger(CJsonDocument& file, CExchangeReport& report) : report(report) {
        NextIds(*file.Find("roots"));
    }

    /// The content of `folder` into the Chromium folder node; `skipRoles` leaves out the
    /// folder that has a root of its own. A node Chromium lacks goes right after the last
    /// one before it that Chromium has, so that both sides show the same order.
    void Into(CJsonDocument& node, const CBookmark& folder, bool skipRoles, int depth = 1) {
        if (node.Find("children") == nullptr || !node.Find("children")->IsArray())
            node.Set("children", CJsonDocument::Array());
        // The recursion for flattened folders inserts into this same vector and may move its
        // elements; so positions are kept as indexes, not as iterators or pointers.
        std::vector<CJsonDocument>& children = node.Find("children")->items;
        size_t insertAt = 0;
        // With A, X in Chromium and A, B in the tree, A is found at 0 and `insertAt` becomes 1; B
        // is missing and goes in at 1. The result is A, B, X: X, which the tree lacks, stays.
        for (const CBookmark* child : folder.Children()) {
            // Separators and refused URLs are not written. The toolbar folder is left out at the
            // top level only, since the calls below pass false for `skipRoles`.
            if (child->IsSeparator() || (!child->IsFolder() && IsRefusedBookmarkUrl(child->Url())) ||
                (skipRoles && child->role == CBookmark::Role::Toolbar))
                continue;
            // Folders at depths 1 to 89 become Chromium folders; one met at 90 has its content put
            // into `node`. Counting the file, its roots and two levels per folder, the deepest
            // bookmark is nested 183 deep, below the limit of 200.
            if (child->IsFolder() && depth >= kMaxChromiumDepth) {
                ++report.flattened;
                Into(node, *child, false, depth);
                // The inner call added an unknown number of nodes, so the next missing one goes
                // after all of them.
                insertAt = node.Find("children")->items.size();
                continue;
            }
            size_t at = Find(children, *child);
            if (at == children.size()) {
                at = insertAt;
                children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), NewNode(*child));
                ++(child->IsFolder() ? report.folders : report.items);
            }
            insertAt = at + 1;
            // Runs for found and for new folders alike; NewNode() makes a folder empty, and its
            // content comes from here.
            if (child->IsFolder())
                Into(children[at], *child, false, depth + 1);
        }
    }

  private:
    /// New ids come after the largest one in the file. An id too large to count up from
    /// (Chromium gives them out one by one, so no file of its own holds one) cannot meet a
    /// new one and is passed over.
    void TakeId(const std::string& text) {
        // Up to 18 digits, both the id and the id plus one fit into a long long, so neither the
        // conversion nor the addition can overflow.
        if (text.empty() || text.size() > 18 || !platform::IsAllDigits(text))
            return;
        nextId = std::max(nextId, std::stoll(text) + 1);
    }

    // Visits objects through `members` and arrays through `items`, so ids at any level count. If
    // "41" is the largest, the first new node gets "42"; in a fresh file, whose roots hold 1 to 3,
    // it gets "4".
    void NextIds(const CJsonDocument& node) {
        for (const auto& [name, value] : node.members) {
            if (name == "id" && value.IsString())
                TakeId(value.text);
            else if (value.IsObject() || value.IsArray())
                NextIds(value);
        }
        for (const CJsonDocument& item : node.items)
            NextIds(item);
    }

    /// The index of the folder of that name or the bookmark of that URL; size() when none.
    static size_t Find(const std::vector<CJsonDocument>& children, const CBookmark& node) {
        // Folders are matched by name and bookmarks by URL, both without regard to case, and never
        // one with the other. A bookmark Chromium holds under another title is thus found and
        // keeps that title.
        for (size_t i = 0; i < children.size(); ++i) {
            const CJsonDocument& child = children[i];
            if (node.IsFolder() ? child.Text("type") == "folder" &&
                                      platform::EqualsNoCase(child.Text("name"), node.Name())
                                : child.Text("type") == "url" &&
                                      platform::EqualsNoCase(child.Text("url"), node.Url()))
                return i;
        }
        return children.size();
    }

    // Builds the node without its content and uses up one id. Only a folder gets "children" and
    // "date_modified", only a bookmark "url".
    CJsonDocument NewNode(const CBookmark& node) {
        CJsonDocument out = CJsonDocument::Object();
        if (node.IsFolder())
            out.Set("children", CJsonDocument::Array());
        out.Set("date_added", CJsonDocument::String(CChromiumBookmarks::ToChromeTime(node.created)));
        out.Set("date_last_used", CJsonDocument::String("0"));
        if (node.IsFolder())
            out.Set("date_modified", CJsonDocument::String(CChromiumBookmarks::ToChromeTime(
                                         std::max(node.modified, node.created))));
        out.Set("guid", CJsonDocument::String(NewGuid()));
        out.Set("id", CJsonDocument::String(std::to_string(nextId++)));
        out.Set("name", CJsonDocument::String(node.Name()));
        out.Set("type", CJsonDocument::String(node.IsFolder() ? "folder" : "url"));
        if (!node.IsFolder())
            out.Set("url", CJsonDocument::String(node.Url()));
        return out;
    }

    std::string NewGuid() {
        std::uniform_int_distribution<unsigned> byte(0, 255);
        unsigned char b[16];
        for (unsigned char& x : b)
            x = static_cast<unsigned char>(byte(random));
        // The masks keep the random low bits and force the high ones: 0xAB in byte 6 becomes 0x4B,
        // and 0xFF in byte 8 becomes 0xBF.
        b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
        b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
        char text[40];
        std::snprintf(text, sizeof text,
                      "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                      b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                      b[13], b[14], b[15]);
        return text;
    }

    CExchangeReport& report;
    long long nextId = 1;
    std::mt19937 random{std::random_device{}()};
};

// A root folder without content. The ids are fixed by NewFile(), not counted up, because a root is
// made before Merger looks for the largest id.
CJsonDocument EmptyRoot(const char* name, const char* id) {
    CJsonDocument root = CJsonDocument::Object();
    root.Set("children", CJsonDocument::Array());
    const std::string now = CChromiumBookmarks::ToChromeTime(platform::Now());
    root.Set("date_added", CJsonDocument::String(now));
    root.Set("date_last_used", CJsonDocument::String("0"));
    root.Set("date_modified", CJsonDocument::String("0"));
    root.Set("id", CJsonDocument::String(id));
    root.Set("name", CJsonDocument::String(name));
    root.Set("type", CJsonDocument::String("folder"));
    return root;
}

// The least file Merge() can work on. The empty checksum is a placeholder that Merge() replaces
// once the roots are filled.
CJsonDocument NewFile() {
    CJsonDocument file = CJsonDocument::Object();
    file.Set("checksum", CJsonDocument::String(""));
    CJsonDocument& roots = file.Set("roots", CJsonDocument::Object());
    roots.Set("bookmark_bar", EmptyRoot("Bookmarks bar", "1"));
    roots.Set("other", EmptyRoot("Other bookmarks", "2"));
    roots.Set("synced", EmptyRoot("Mobile bookmarks", "3"));
    CJsonDocument version;
    version.kind = CJsonDocument::Kind::Number;
    version.text = "1";
    file.Set("version", version);
    return file;
}

} // namespace

bool CChromiumBookmarks::Read(std::string_view text, CBookmark& root, CExchangeReport& report,
                              std::string& error) {
    CJsonDocument file;
    if (!ParseFile(text, file, error))
        return false;
    const CJsonDocument& roots = *file.Find("roots");
    Reader reader(report);
    // The bar becomes a folder of its own with the Toolbar role, by which Merge() finds it again,
    // whatever its name. Its content is read only once the tree has accepted the folder.
    if (const CJsonDocument* bar = roots.Find("bookmark_bar")) {
        auto toolbar = std::make_unique<CBookmark>(nullptr, bar->Text("name").empty()
                                                                ? "Bookmarks bar"
                                                                : bar->Text("name"));
        toolbar->role = CBookmark::Role::Toolbar;
        Reader::Dates(*bar, *toolbar, "date_modified");
        if (root.AddChild(toolbar.get()) == bookmark_error::kOk)
            reader.Folder(*bar, *toolbar.release(), 1);
    }
    // The content of "other" goes straight into the root, without a folder around it, hence depth
    // 0; Merge() likewise writes the root's content to "other".
    if (const CJsonDocument* other = roots.Find("other"))
        reader.Folder(*other, root, 0);
    if (const CJsonDocument* mobile = roots.Find("synced")) {
        const CJsonDocument* children = mobile->Find("children");
        // An empty mobile root would only leave an empty folder in the tree, so it is passed over.
        if (children != nullptr && !children->items.empty()) {
            auto folder = std::make_unique<CBookmark>(
                nullptr, mobile->Text("name").empty() ? "Mobile bookmarks" : mobile->Text("name"));
            Reader::Dates(*mobile, *folder, "date_modified");
            if (root.AddChild(folder.get()) == bookmark_error::kOk)
                reader.Folder(*mobile, *folder.release(), 1);
        }
    }
    return true;
}

bool CChromiumBookmarks::Merge(std::string_view text, const CBookmark& root, std::string& out,
                               CExchangeReport& report, std::string& error) {
    // An empty `text` means that there is no file yet, and the fresh one is used. `out` is set
    // only at the end, so a text that cannot be parsed leaves it unchanged.
    CJsonDocument file = NewFile();
    if (!text.empty() && !ParseFile(text, file, error))
        return false;
    CJsonDocument& roots = *file.Find("roots");
    // Both roots written to below must exist, and before Merger is built, so that their ids are
    // counted. "synced" is neither completed nor filled; what it holds stays as it is.
    for (const char* name : {"bookmark_bar", "other"}) {
        if (roots.Find(name) == nullptr || !roots.Find(name)->IsObject())
            roots.Set(name, *NewFile().Find("roots")->Find(name));
    }
    Merger merger(file, report);
    if (const CBookmark* toolbar = root.FolderWithRole(CBookmark::Role::Toolbar))
        merger.Into(*roots.Find("bookmark_bar"), *toolbar, false);
    // The toolbar folder is skipped here because its content has just gone to "bookmark_bar";
    // otherwise it would appear a second time under "other".
    merger.Into(*roots.Find("other"), root, true);
    // Must come after the last change to the roots, since the sum covers every id, name and URL in
    // them.
    file.Set("checksum", CJsonDocument::String(ChecksumOf(file)));
    out = file.Write();
    return true;
}

// Computes the sum afresh from the nodes; the "checksum" the text itself holds plays no part.
// Empty when the text cannot be parsed or libcrypto is missing.
std::string CChromiumBookmarks::Checksum(std::string_view text) {
    CJsonDocument file;
    std::string error;
    return ParseFile(text, file, error) ? ChecksumOf(file) : std::string();
}

std::time_t CChromiumBookmarks::FromChromeTime(std::string_view text) {
    if (text.empty() || text.size() > 19 || !platform::IsAllDigits(text))
        return 0;
    // Chromium counts microseconds from 1601: 13000000000000000 is 13000000000 seconds, and less
    // 11644473600 that is 1355526400 in Unix time. Fractions of a second are dropped. Results at
    // or before 1970, or beyond 32 bits, become 0, which Dates() treats as no date.
    const long long seconds = std::stoll(std::string(text)) / 1000000 - kEpochDelta;
    return seconds <= 0 || seconds > 0xFFFFFFFFLL ? 0 : static_cast<std::time_t>(seconds);
}

// The reverse of FromChromeTime(): 1355526400 becomes "13000000000000000". A time of 0 or less
// means "no date" and is written as "0", not as a moment in 1970.
std::string CChromiumBookmarks::ToChromeTime(std::time_t time) {
    if (time <= 0)
        return "0";
    return std::to_string((static_cast<long long>(time) + kEpochDelta) * 1000000LL);
}
