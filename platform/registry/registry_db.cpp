#include "platform/registry/registry_db.h"

#include "platform/base/error.h"
#include "platform/base/home.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry {
namespace {

// Retries of a busy database before an operation gives up (about half a minute).
constexpr int kBusyRetries = 40000;
constexpr int kSchemaVersion = 1;

std::mutex& OpenErrorLock() {
    static std::mutex lock;
    return lock;
}

std::string& OpenErrorText() {
    static std::string text;
    return text;
}

// Another connection holds the write lock: wait a little and try again. Sleeping a short,
// varying time keeps two busy writers from retrying in step.
int RetryWhileBusy(void*, int attempt) {
    if (attempt >= kBusyRetries)
        return 0;
    usleep(attempt < 10 ? 50 : 200 + static_cast<useconds_t>(attempt * 7919 % 600));
    return 1;
}

// The calling thread's connection.
thread_local std::unique_ptr<CRegistryDb> threadConnection;

// In a child made by fork the connection inherited from the parent is still the parent's:
// the child must neither use it nor close it (closing could disturb the parent's journal),
// so it is dropped without closing, also when the child never touches the registry again.
void AbandonAfterFork() {
    (void)threadConnection.release();
}

const char* HomeFromEnvironment() {
    const char* home = std::getenv("TARNWICK_HOME");
    return home ? home : "";
}

} // namespace

void SetOpenError(const std::string& text) {
    std::lock_guard guard(OpenErrorLock());
    OpenErrorText() = text;
}

std::string CurrentOpenError() {
    std::lock_guard guard(OpenErrorLock());
    return OpenErrorText();
}

// --- CRegistryStatement -------------------------------------------------------------------

CRegistryStatement::CRegistryStatement(CRegistryDb& db, const char* sql) : db_(db) {
    stmt_ = db_.Prepare(sql, error_);
}

CRegistryStatement::~CRegistryStatement() {
    if (!stmt_)
        return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

CRegistryStatement& CRegistryStatement::Bind(int index, int64_t value) {
    if (stmt_)
        sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

CRegistryStatement& CRegistryStatement::BindText(int index, std::string_view text) {
    if (stmt_)
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    return *this;
}

CRegistryStatement& CRegistryStatement::BindBlob(int index, std::string_view bytes) {
    // A null pointer would store NULL; an empty value is an empty blob.
    if (stmt_)
        sqlite3_bind_blob(stmt_, index, bytes.empty() ? "" : bytes.data(),
                          static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

bool CRegistryStatement::Step() {
    if (!stmt_ || error_)
        return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        error_ = db_.ErrorFromSqlite(rc);
    return false;
}

bool CRegistryStatement::Run() {
    while (Step()) {
    }
    return error_ == 0;
}

int64_t CRegistryStatement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string CRegistryStatement::Text(int column) const {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    if (!bytes || size <= 0)
        return {};
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

// --- CRegistryDb --------------------------------------------------------------------------

CRegistryDb::~CRegistryDb() {
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    if (db_)
        sqlite3_close(db_);
}

CRegistryDb* CRegistryDb::ForThread(DWORD& error) {
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, AbandonAfterFork); });
    std::unique_ptr<CRegistryDb>& connection = threadConnection;
    if (connection && connection->pid_ != getpid())
        AbandonAfterFork(); // forked by a way that skipped the handler (vfork, clone)
    if (connection && connection->home_ != HomeFromEnvironment())
        connection.reset();
    if (connection)
        return connection.get();
    std::unique_ptr<CRegistryDb> db(new CRegistryDb);
    error = db->Open(HomeDir() + "/registry.db");
    if (error)
        return nullptr;
    connection = std::move(db);
    return connection.get();
}

DWORD CRegistryDb::Fail(DWORD code, const std::string& why) {
    const char* state = code == ERROR_BADDB ? "is damaged" : "cannot be opened";
    SetOpenError("registry database '" + path_ + "' " + state + ": " + why);
    return code;
}

DWORD CRegistryDb::Open(const std::string& path) {
    path_ = path;
    home_ = HomeFromEnvironment();
    pid_ = getpid();
    // Create the file ourselves so that it never exists with a wider mode than 0600;
    // SQLite gives its journal files the mode of the database.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Fail(ERROR_CANTOPEN, std::strerror(errno));
    fchmod(fd, 0600);
    close(fd);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        return Fail(ERROR_CANTOPEN, db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_busy_handler(db_, RetryWhileBusy, nullptr);
    sqlite3_extended_result_codes(db_, 0);
    // Look before changing anything: a file of another program must stay as it is.
    if (DWORD error = CheckFormat())
        return error;
    if (DWORD error = Exec("PRAGMA journal_mode=WAL"))
        return error;
    if (DWORD error = Exec("PRAGMA synchronous=NORMAL"))
        return error;
    if (DWORD error = InitSchema())
        return error;
    SetOpenError("");
    return ERROR_SUCCESS;
}

DWORD CRegistryDb::Exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? ERROR_SUCCESS : ErrorFromSqlite(rc);
}

DWORD CRegistryDb::CheckFormat() {
    CRegistryTransaction tx(*this, TxKind::Read);
    if (tx.Error())
        return tx.Error();
    bool empty = false;
    return ReadFormat(empty);
}

DWORD CRegistryDb::ReadFormat(bool& empty) {
    int64_t version = 0;
    int64_t objects = 0;
    {
        CRegistryStatement read(*this, "PRAGMA user_version");
        if (read.Step())
            version = read.Int(0);
        if (read.Error())
            return read.Error();
        CRegistryStatement count(*this, "SELECT count(*) FROM sqlite_master");
        if (count.Step())
            objects = count.Int(0);
        if (count.Error())
            return count.Error();
    }
    empty = version == 0 && objects == 0;
    if (version > kSchemaVersion)
        return Fail(ERROR_BADDB,
                    "written by a newer version (format " + std::to_string(version) + ")");
    if (version == 0 && objects != 0)
        return Fail(ERROR_BADDB, "not a registry database (it holds other tables)");
    return ERROR_SUCCESS;
}

DWORD CRegistryDb::InitSchema() {
    CRegistryTransaction tx(*this, TxKind::Write);
    if (tx.Error())
        return tx.Error();
    bool empty = false;
    if (DWORD error = ReadFormat(empty))
        return error;
    if (!empty)
        return tx.Commit();
    static const char* const kSchema =
        "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER,"
        " name TEXT NOT NULL COLLATE NOCASE, flags INTEGER NOT NULL DEFAULT 0,"
        " UNIQUE(parent, name));"
        "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
        " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;"
        "INSERT INTO keys(id, parent, name) VALUES (1, NULL, 'HKEY_CURRENT_USER'),"
        " (2, NULL, 'HKEY_LOCAL_MACHINE'), (3, NULL, 'HKEY_USERS'), (4, 2, 'Software'),"
        " (5, 4, 'Classes'), (6, 1, 'Software'), (7, 6, 'Microsoft'), (8, 7, 'Windows'),"
        " (9, 8, 'CurrentVersion'), (10, 9, 'Run');"
        "PRAGMA user_version=1;";
    if (DWORD error = Exec(kSchema))
        return error;
    return tx.Commit();
}

// Transaction statements are prepared once per connection like the others.
DWORD CRegistryDb::Begin(TxKind kind) {
    CRegistryStatement begin(*this, kind == TxKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    begin.Run();
    return begin.Error();
}

DWORD CRegistryDb::Commit() {
    CRegistryStatement commit(*this, "COMMIT");
    commit.Run();
    return commit.Error();
}

void CRegistryDb::Rollback() {
    CRegistryStatement rollback(*this, "ROLLBACK");
    rollback.Run();
}

sqlite3_stmt* CRegistryDb::Prepare(const char* sql, DWORD& error) {
    auto found = statements_.find(std::string_view(sql));
    if (found != statements_.end())
        return found->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        error = ErrorFromSqlite(rc);
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

DWORD CRegistryDb::ErrorFromSqlite(int rc) {
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Fail(ERROR_BADDB, sqlite3_errstr(rc));
    case SQLITE_CANTOPEN:
        return Fail(ERROR_CANTOPEN, sqlite3_errstr(rc));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_TIMEOUT;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_FULL:
    case SQLITE_IOERR:
        return ERROR_CANTWRITE;
    default:
        return ERROR_BADDB;
    }
}

} // namespace platform::registry
