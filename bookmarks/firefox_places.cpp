#include "bookmarks/firefox_places.h"

#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_url.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/html_text.h"
#include "bookmarks/netscape_file.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// Layouts of places.sqlite this reader and writer know (PRAGMA user_version).
constexpr int kOldestSchema = 77;
constexpr int kNewestSchema = 99;

constexpr int kTypeBookmark = 1;
constexpr int kTypeFolder = 2;
constexpr int kTypeSeparator = 3;
constexpr int kSyncStatusNew = 1;

uint32_t MozHash(std::string_view bytes) {
    uint32_t hash = 0;
    for (unsigned char c : bytes)
        hash = 0x9E3779B9U * (((hash << 5) | (hash >> 27)) ^ c);
    return hash;
}

/// One prepared statement, finalized with the object.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return ok; }
    Statement& Bind(int index, long long value) {
        sqlite3_bind_int64(stmt, index, value);
        return *this;
    }
    Statement& Bind(int index, const std::string& value) {
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    bool Row() { return ok && sqlite3_step(stmt) == SQLITE_ROW; }
    /// Runs it to the end; whether it succeeded.
    bool Run() {
        if (!ok)
            return false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    }
    void Reset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    long long Int(int column) const { return sqlite3_column_int64(stmt, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(stmt, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }

  private:
    sqlite3_stmt* stmt = nullptr;
    bool ok = false;
};

class Database {
  public:
    Database(const std::string& path, bool write, std::string& error) {
        const int flags = write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
            error = "Cannot open \"" + path + "\": " + sqlite3_errmsg(db);
            return;
        }
        // Never wait for Firefox: a database it holds is busy, and that is the answer.
        sqlite3_busy_timeout(db, 0);
        Statement version(db, "PRAGMA user_version");
        const long long schema = version.Row() ? version.Int(0) : -1;
        if (schema < kOldestSchema || schema > kNewestSchema) {
            error = "\"" + path + "\" is no Firefox bookmark database of a version known here (" +
                    std::to_string(schema) + ")";
            return;
        }
        open = true;
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Open() const { return open; }
    sqlite3* Handle() const { return db; }
    bool Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    std::string Error() const { return sqlite3_errmsg(db); }

    long long RootId(const char* guid) {
        Statement query(db, "SELECT id FROM moz_bookmarks WHERE guid = ?");
        query.Bind(1, std::string(guid));
        return query.Row() ? query.Int(0) : -1;
    }

  private:
    sqlite3* db = nullptr;
    bool open = false;
};

std::time_t FromPrTime(long long microseconds) {
    const long long seconds = microseconds / 1000000;
    return seconds <= 0 || seconds > 0xFFFFFFFFLL ? 0 : static_cast<std::time_t>(seconds);
}

class Reader {
  public:
    Reader(Database& db, CExchangeReport& report)
        : db(db), report(report),
          children(db.Handle(), "SELECT b.id, b.type, IFNULL(b.title, ''), IFNULL(p.url, ''), "
                                "b.dateAdded, b.lastModified, IFNULL(p.last_visit_date, 0) "
                                "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk "
                                "WHERE b.parent = ? ORDER BY b.position") {}

    bool Ok() const { return children.Ok(); }

    void Folder(long long id, CBookmark& into, int depth) {
        struct Row {
            long long id;
            int type;
            std::string title, url;
            long long added, modified, visited;
        };
        std::vector<Row> rows;
        children.Reset();
        children.Bind(1, id);
        while (children.Row())
            rows.push_back({children.Int(0), static_cast<int>(children.Int(1)), children.Text(2),
                            children.Text(3), children.Int(4), children.Int(5), children.Int(6)});
        for (const Row& row : rows) {
            std::unique_ptr<CBookmark> node;
            if (row.type == kTypeFolder && depth >= CNetscapeFile::kMaxDepth) {
                ++report.flattened;
                Folder(row.id, into, depth);
                continue;
            }
            if (row.type == kTypeFolder)
                node = std::make_unique<CBookmark>(nullptr, CutUtf8(row.title, CNetscapeFile::kMaxText));
            else if (row.type == kTypeSeparator)
                node = std::make_unique<CBookmark>(nullptr, "", "");
            else if (!Acceptable(row.url))
                continue;
            else
                node = std::make_unique<CBookmark>(nullptr, CutUtf8(row.title, CNetscapeFile::kMaxText),
                                                   NormalizeBookmarkUrl(row.url));
            node->created = FromPrTime(row.added);
            node->modified = std::max(FromPrTime(row.modified), node->created);
            node->visited = FromPrTime(row.visited);
            if (node->created == 0)
                node->created = node->modified = platform::Now();
            CBookmark* added = node.get();
            const int result = into.AddChild(node.get());
            if (result == bookmark_error::kOk) {
                node.release();
                if (added->IsFolder())
                    ++report.folders;
                else if (!added->IsSeparator())
                    ++report.items;
            } else if (result == bookmark_error::kDuplicate && row.type == kTypeFolder) {
                added = into.Folders().Find(node->Name());
            } else {
                continue;
            }
            if (added->IsFolder())
                Folder(row.id, *added, depth + 1);
        }
    }

  private:
    /// Firefox's own queries ("place:") and script URLs stay in Firefox.
    bool Acceptable(const std::string& url) {
        if (url.empty() || platform::StartsWithNoCase(url, "place:"))
            return ++report.skippedNoUrl, false;
        if (url.size() > CNetscapeFile::kMaxUrl)
            return ++report.skippedHuge, false;
        if (IsRefusedBookmarkUrl(url))
            return ++report.refusedScheme, false;
        return true;
    }

    Database& db;
    CExchangeReport& report;
    Statement children;
};

/// Adds the tree's missing nodes below Firefox's roots.
class Writer {
  public:
    Writer(Database& db, CExchangeReport& report) : db(db), report(report) {}

    /// The content of `folder` into the Firefox folder `parent` (`fresh`: made just now). A
    /// node Firefox lacks goes right after the last one before it that Firefox has, so that
    /// both sides show the same order; separators go only into new folders.
    bool Folder(const CBookmark& folder, long long parent, bool skipRoles, bool fresh) {
        long long insertAt = 0;
        for (const CBookmark* child : folder.Children()) {
            if ((child->IsFolder() && skipRoles && child->role != CBookmark::Role::None) ||
                (child->IsSeparator() && !fresh) ||
                (!child->IsFolder() && IsRefusedBookmarkUrl(child->Url())))
                continue;
            long long id = -1, position = -1;
            if (!fresh)
                Find(parent, *child, id, position);
            const bool created = id < 0;
            if (created) {
                position = insertAt;
                id = Insert(*child, parent, position);
                if (id < 0)
                    return false;
                report.folders += child->IsFolder();
                report.items += !child->IsFolder() && !child->IsSeparator();
            }
            insertAt = position + 1;
            if (child->IsFolder() && !Folder(*child, id, false, created))
                return false;
        }
        return true;
    }

  private:
    /// The folder of that title or the bookmark of that URL in `parent`: its id and position.
    void Find(long long parent, const CBookmark& node, long long& id, long long& position) {
        Statement query(db.Handle(),
                        node.IsFolder()
                            ? "SELECT id, IFNULL(title, ''), position FROM moz_bookmarks WHERE "
                              "parent = ? AND type = 2 ORDER BY position"
                            : "SELECT b.id, p.url, b.position FROM moz_bookmarks b JOIN moz_places "
                              "p ON p.id = b.fk WHERE b.parent = ? AND b.type = 1 ORDER BY b.position");
        query.Bind(1, parent);
        while (query.Row()) {
            if (platform::EqualsNoCase(query.Text(1), node.IsFolder() ? node.Name() : node.Url())) {
                id = query.Int(0);
                position = query.Int(2);
                return;
            }
        }
    }

    /// Inserts the node at the position; its id, -1 on failure.
    long long Insert(const CBookmark& node, long long parent, long long position) {
        const int type = node.IsFolder() ? kTypeFolder : node.IsSeparator() ? kTypeSeparator : kTypeBookmark;
        long long place = 0;
        if (type == kTypeBookmark && (place = Place(node)) < 0)
            return -1;
        return InsertRow(type, place, parent, position, node);
    }

    /// The moz_places row of the URL, made when there is none; -1 on failure.
    long long Place(const CBookmark& node) {
        const std::string& url = node.Url();
        const long long hash = CFirefoxPlaces::UrlHash(url);
        Statement find(db.Handle(), "SELECT id FROM moz_places WHERE url_hash = ? AND url = ?");
        find.Bind(1, hash).Bind(2, url);
        if (find.Row()) {
            const long long id = find.Int(0);
            Statement count(db.Handle(),
                            "UPDATE moz_places SET foreign_count = foreign_count + 1 WHERE id = ?");
            return count.Bind(1, id).Run() ? id : -1;
        }
        const long long origin = Origin(url);
        Statement insert(db.Handle(),
                         "INSERT INTO moz_places (url, title, rev_host, hidden, typed, frecency, "
                         "guid, url_hash, foreign_count, origin_id, recalc_frecency) VALUES "
                         "(?, ?, ?, 0, 0, 1, ?, ?, 1, ?, 1)");
        insert.Bind(1, url).Bind(2, node.Name()).Bind(3, ReversedHost(url)).Bind(4, NewGuid());
        insert.Bind(5, hash);
        if (origin > 0)
            insert.Bind(6, origin);
        return insert.Run() ? sqlite3_last_insert_rowid(db.Handle()) : -1;
    }

    /// The moz_origins row of the URL's scheme and host; 0 when the URL has none.
    long long Origin(const std::string& url) {
        const size_t colon = url.find(':');
        if (colon == std::string::npos)
            return 0;
        const bool slashes = url.compare(colon + 1, 2, "//") == 0;
        const std::string prefix = url.substr(0, colon + 1) + (slashes ? "//" : "");
        const std::string host = platform::ToLowerAscii(Host(url));
        Statement add(db.Handle(), "INSERT OR IGNORE INTO moz_origins (prefix, host, frecency, "
                                   "recalc_frecency) VALUES (?, ?, 1, 1)");
        if (!add.Bind(1, prefix).Bind(2, host).Run())
            return 0;
        Statement find(db.Handle(), "SELECT id FROM moz_origins WHERE prefix = ? AND host = ?");
        find.Bind(1, prefix).Bind(2, host);
        return find.Row() ? find.Int(0) : 0;
    }

    static std::string Host(const std::string& url) {
        const size_t start = url.find("://");
        if (start == std::string::npos)
            return {};
        std::string rest = url.substr(start + 3);
        rest = rest.substr(0, rest.find_first_of("/?#"));
        const size_t at = rest.rfind('@');
        return at == std::string::npos ? rest : rest.substr(at + 1);
    }

    /// The host reversed with a final dot ("gro.elpmaxe.www."), as Firefox indexes it.
    static std::string ReversedHost(const std::string& url) {
        std::string host = platform::ToLowerAscii(Host(url));
        host = host.substr(0, host.rfind(':') == std::string::npos || host.back() == ']'
                                  ? host.size()
                                  : host.rfind(':'));
        std::reverse(host.begin(), host.end());
        return host + ".";
    }

    /// Inserts a row at the position, moving the ones from there on down; its id, -1 on
    /// failure.
    long long InsertRow(int type, long long place, long long parent, long long at,
                        const CBookmark& node) {
        Statement shift(db.Handle(), "UPDATE moz_bookmarks SET position = position + 1 WHERE "
                                     "parent = ? AND position >= ?");
        if (!shift.Bind(1, parent).Bind(2, at).Run())
            return -1;
        Statement insert(db.Handle(),
                         "INSERT INTO moz_bookmarks (type, fk, parent, position, title, dateAdded, "
                         "lastModified, guid, syncStatus, syncChangeCounter) VALUES "
                         "(?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
        const long long added = static_cast<long long>(node.created) * 1000000;
        const long long modified = static_cast<long long>(std::max(node.modified, node.created)) * 1000000;
        insert.Bind(1, type).Bind(3, parent).Bind(4, at).Bind(6, added).Bind(7, modified);
        if (place > 0)
            insert.Bind(2, place);
        if (type != kTypeSeparator)
            insert.Bind(5, node.Name());
        insert.Bind(8, NewGuid()).Bind(9, kSyncStatusNew);
        if (!insert.Run())
            return -1;
        const long long id = sqlite3_last_insert_rowid(db.Handle());
        // The parent changed: Firefox Sync reads the counter, the views the date.
        Statement touch(db.Handle(), "UPDATE moz_bookmarks SET syncChangeCounter = "
                                     "syncChangeCounter + 1, lastModified = MAX(lastModified, ?) "
                                     "WHERE id = ?");
        return touch.Bind(1, static_cast<long long>(platform::Now()) * 1000000).Bind(2, parent).Run()
                   ? id
                   : -1;
    }

    std::string NewGuid() {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::uniform_int_distribution<int> pick(0, 63);
        std::string guid;
        for (int i = 0; i < 12; ++i)
            guid += kAlphabet[pick(random)];
        return guid;
    }

    Database& db;
    CExchangeReport& report;
    std::mt19937 random{std::random_device{}()};
};

} // namespace

long long CFirefoxPlaces::UrlHash(const std::string& url) {
    const uint32_t full = MozHash(std::string_view(url).substr(0, 1500));
    const std::string_view head = std::string_view(url).substr(0, 50);
    const size_t colon = head.find(':');
    if (colon == std::string_view::npos)
        return full;
    const uint64_t prefix = MozHash(head.substr(0, colon)) & 0xFFFFu;
    return static_cast<long long>((prefix << 32) + full);
}

bool CFirefoxPlaces::Read(const std::string& path, CBookmark& root, CExchangeReport& report,
                          std::string& error) {
    Database db(path, false, error);
    if (!db.Open())
        return false;
    Reader reader(db, report);
    if (!reader.Ok()) {
        error = "Cannot read the bookmarks of \"" + path + "\": " + db.Error();
        return false;
    }
    reader.Folder(db.RootId("menu________"), root, 0);
    for (auto [guid, role, name] :
         {std::tuple{"toolbar_____", CBookmark::Role::Toolbar, "Bookmarks Toolbar"},
          std::tuple{"unfiled_____", CBookmark::Role::Unfiled, "Other Bookmarks"}}) {
        auto folder = std::make_unique<CBookmark>(nullptr, name);
        folder->role = role;
        CBookmark* target = folder.get();
        if (root.AddChild(folder.get()) == bookmark_error::kOk)
            folder.release();
        else if ((target = root.Folders().Find(name)) == nullptr)
            continue;
        reader.Folder(db.RootId(guid), *target, 1);
    }
    return true;
}

bool CFirefoxPlaces::Merge(const std::string& path, const CBookmark& root, CExchangeReport& report,
                           std::string& error) {
    Database db(path, true, error);
    if (!db.Open())
        return false;
    if (!db.Exec("BEGIN EXCLUSIVE")) {
        error = "Firefox has \"" + path + "\" open: " + db.Error();
        return false;
    }
    const long long menu = db.RootId("menu________");
    const long long toolbar = db.RootId("toolbar_____");
    const long long unfiled = db.RootId("unfiled_____");
    CExchangeReport added;
    Writer writer(db, added);
    bool ok = menu > 0 && toolbar > 0 && unfiled > 0 && writer.Folder(root, menu, true, false);
    for (auto [role, id] : {std::pair{CBookmark::Role::Toolbar, toolbar},
                            std::pair{CBookmark::Role::Unfiled, unfiled}}) {
        if (const CBookmark* folder = root.FolderWithRole(role); ok && folder != nullptr)
            ok = writer.Folder(*folder, id, false, false);
    }
    if (!ok || !db.Exec("COMMIT")) {
        error = "Cannot add the bookmarks to \"" + path + "\": " + db.Error();
        db.Exec("ROLLBACK");
        return false;
    }
    report.Add(added);
    return true;
}
