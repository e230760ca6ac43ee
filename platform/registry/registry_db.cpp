#include "platform/registry/registry_db.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/base/private_file.h"

#include <atomic>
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

// How long an operation waits for another connection's lock before it gives up.
constexpr uint32_t kBusyTimeoutMs = 25000;
constexpr int kSchemaVersion = 1;

// The write-ahead log is copied into the database every kCheckpointFrames pages (as SQLite
// does by default). Readers that keep an older snapshot stop such a checkpoint from
// finishing, so with several busy connections the log would grow without end; once it
// holds kWalLimitFrames pages the committing connection waits for those readers, copies
// everything and truncates the log. A log reset later is cut back to kWalSizeLimit bytes.
constexpr int kCheckpointFrames = 1000;
constexpr int kWalLimitFrames = 2000;
constexpr const char* kWalSizeLimit = "PRAGMA journal_size_limit=4194304";
// A connection that closes leaves the log for the next one, unless it holds this many pages
// or more: the first connection to open the registry after all were closed reads the whole
// log to rebuild its index, which costs a short-lived process (twdl add) about 1 ms a
// megabyte, while a checkpoint costs it two waits for the disk.
constexpr int kCloseCheckpointFrames = 128;

const char* const kSchema =
    "BEGIN;"
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER,"
    " name TEXT NOT NULL COLLATE NOCASE, flags INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(parent, name));"
    "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;"
    "INSERT INTO keys(id, parent, name) VALUES (1, NULL, 'HKEY_CURRENT_USER'),"
    " (2, NULL, 'HKEY_LOCAL_MACHINE'), (3, NULL, 'HKEY_USERS'), (4, 2, 'Software'),"
    " (5, 4, 'Classes'), (6, 1, 'Software'), (7, 6, 'Microsoft'), (8, 7, 'Windows'),"
    " (9, 8, 'CurrentVersion'), (10, 9, 'Run');"
    "PRAGMA user_version=1;"
    "COMMIT;"
    "PRAGMA journal_mode=WAL;";

std::mutex& OpenErrorLock() {
    static std::mutex lock;
    return lock;
}

std::string& OpenErrorText() {
    static std::string text;
    return text;
}

int OnWalCommit(void* self, sqlite3* db, const char* name, int frames) {
    static_cast<CRegistryDb*>(self)->NoteCommit(frames);
    // The commit has happened and its lock is released; a checkpoint that cannot finish
    // now is simply tried again after a later commit.
    if (frames >= kWalLimitFrames)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    else if (frames >= kCheckpointFrames)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

// Writes a complete, empty registry into the new file at `path`.
bool WriteSchema(const std::string& path, std::string& why) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) {
        why = "it could not be closed after its creation";
        rc = SQLITE_ERROR;
    }
    return rc == SQLITE_OK;
}

// The calling thread's connection.
thread_local std::unique_ptr<CRegistryDb> threadConnection;

// This process's id, kept up to date by the fork handler: a connection tells by it that it
// was opened by a parent without asking the kernel on every call.
std::atomic<pid_t> processId{0};

pid_t ProcessId() {
    pid_t pid = processId.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        processId.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// In a child made by fork the connection inherited from the parent is still the parent's:
// the child must neither use it nor close it (closing could disturb the parent's journal),
// so it is dropped without closing, also when the child never touches the registry again.
void AbandonAfterFork() {
    processId.store(getpid(), std::memory_order_relaxed);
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
    if (!db_)
        return;
    if (walFrames_ >= kCloseCheckpointFrames)
        CheckpointOnClose();
    SyncLog();
    sqlite3_close(db_);
}

// Copies the log into the database and empties it, so that the next connection has none to
// read. Without waiting: while other connections read, the log stays (they keep its index
// alive, so no opener rebuilds it) and a later commit or close copies it.
void CRegistryDb::CheckpointOnClose() {
    sqlite3_busy_handler(db_, nullptr, nullptr);
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
        SQLITE_OK)
        unsynced_ = false; // all of it is in the database, which the checkpoint synced
}

// Commits reach the log without waiting for the disk (other processes see them at once, and
// a killed process loses none); a checkpoint puts them on the disk. A connection that
// closes before one (a process that adds one task) puts what it committed there itself, so
// that what it reported done survives a power cut too. It uses a descriptor of its own:
// SQLite's would also sync the directory, which its first write to a new log did already,
// and nobody takes locks on the log, so closing this descriptor drops none.
void CRegistryDb::SyncLog() {
    if (!unsynced_)
        return;
    unsynced_ = false;
    int fd = open((path_ + "-wal").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return; // checkpointed and removed meanwhile: on the disk already
    fdatasync(fd);
    close(fd);
}

CRegistryDb* CRegistryDb::ForThread(DWORD& error) {
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, AbandonAfterFork); });
    std::unique_ptr<CRegistryDb>& connection = threadConnection;
    if (connection && connection->pid_ != ProcessId())
        AbandonAfterFork(); // inherited, and the handler did not run in this thread
    if (connection && connection->home_ != HomeFromEnvironment())
        connection.reset();
    if (connection)
        return connection.get();
    if (std::string refusal = HomeRefusal(); !refusal.empty()) {
        SetOpenError(refusal);
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    std::unique_ptr<CRegistryDb> db(new CRegistryDb);
    error = db->Open(HomeDir() + "/registry.db");
    if (error)
        return nullptr;
    connection = std::move(db);
    return connection.get();
}

std::unique_ptr<CRegistryDb> CRegistryDb::TakeFromThread() {
    return std::move(threadConnection);
}

void CRegistryDb::GiveToThread(std::unique_ptr<CRegistryDb> connection) {
    if (!threadConnection)
        threadConnection = std::move(connection);
}

DWORD CRegistryDb::Fail(DWORD code, const std::string& why) {
    const char* state = code == ERROR_BADDB ? "is damaged" : "cannot be opened";
    SetOpenError("registry database '" + path_ + "' " + state + ": " + why);
    return code;
}

// Another connection holds the lock: wait and try again, up to kBusyTimeoutMs by the
// platform clock. The waits grow from 1 ms to 25 ms, as SQLite's own do: every retry takes
// and drops the log's locks, and with several writers short waits mean retries by the
// thousand, each also making the lock holder wait and the others read their pages again.
// A varying part keeps two busy writers from retrying in step.
int CRegistryDb::RetryWhileBusy(void* self, int attempt) {
    static constexpr useconds_t kWaitsUs[] = {1000, 2000, 5000, 10000, 15000, 20000, 25000};
    constexpr int kWaits = sizeof kWaitsUs / sizeof kWaitsUs[0];
    auto* db = static_cast<CRegistryDb*>(self);
    uint32_t now = TickCount();
    if (attempt == 0)
        db->busySince_ = now;
    if (now - db->busySince_ >= kBusyTimeoutMs)
        return 0;
    const useconds_t wait = kWaitsUs[attempt < kWaits ? attempt : kWaits - 1];
    // Each connection draws its own varying part: one the same for every connection would
    // keep them in step.
    db->jitter_ = db->jitter_ * 6364136223846793005ULL + 1442695040888963407ULL;
    usleep(wait + static_cast<useconds_t>(db->jitter_ >> 33) % (wait / 4 + 1));
    return 1;
}

DWORD CRegistryDb::Open(const std::string& path) {
    path_ = path;
    home_ = HomeFromEnvironment();
    pid_ = ProcessId();
    jitter_ = reinterpret_cast<uintptr_t>(this) ^ static_cast<uint64_t>(pid_);
    if (DWORD error = PrepareFile())
        return error;
    // No SQLITE_OPEN_CREATE: the file exists now, and a file that vanished meanwhile is not
    // made again behind the check above.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK)
        return Fail(ERROR_CANTOPEN, db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_busy_handler(db_, RetryWhileBusy, this);
    sqlite3_wal_hook(db_, OnWalCommit, this);
    sqlite3_extended_result_codes(db_, 0);
    // Closing leaves the log for the next connection instead of copying it into the
    // database and removing it: four waits for the disk in every short-lived process
    // (twdl add, twreg). The log stays bounded by the checkpoints after commits.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Look before changing anything: a file of another program must stay as it is. The
    // look is a plain read, so it never waits behind a writer.
    if (DWORD error = CheckFormat())
        return error;
    if (DWORD error = Exec("PRAGMA synchronous=NORMAL"))
        return error;
    if (DWORD error = Exec(kWalSizeLimit))
        return error;
    SetOpenError("");
    return ERROR_SUCCESS;
}

DWORD CRegistryDb::PrepareFile() {
    // The database is looked at, not opened, like its side files below: closing a
    // descriptor of it would drop the locks of this process's other connections, and a
    // connection of another process closing then would take itself for the last one and
    // remove the log and index still in use here.
    // A second round covers a file made meanwhile by another process.
    for (int round = 0; round < 2; ++round) {
        struct stat info {};
        if (lstat(path_.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode))
                return Fail(ERROR_CANTOPEN,
                            "it is a symbolic link, which the registry does not follow");
            if (!S_ISREG(info.st_mode))
                return Fail(ERROR_CANTOPEN, "it is not a regular file");
            if (std::string problem = PrivateFileProblem(info, "registry database", path_);
                !problem.empty())
                return Refuse(problem);
            if (access(path_.c_str(), R_OK) != 0)
                return Fail(ERROR_CANTOPEN, std::strerror(errno));
            if (info.st_size == 0)
                return Fail(ERROR_BADDB, "the file is empty");
            return CheckSideFiles();
        }
        if (errno != ENOENT)
            return Fail(ERROR_CANTOPEN, std::strerror(errno));
        if (DWORD error = CreateDatabase())
            return error;
    }
    return Fail(ERROR_CANTOPEN, "it disappeared while it was being created");
}

// The write-ahead log and its index are read as part of the database: one that another
// user put beside it would change what is read. They are looked at, not opened: other
// connections of this process hold locks on them, and closing any descriptor of a file
// drops every lock the process has on it (another process could then rebuild the index
// under their mapping).
DWORD CRegistryDb::CheckSideFiles() {
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string side = path_ + suffix;
        struct stat info {};
        if (lstat(side.c_str(), &info) != 0) {
            if (errno == ENOENT)
                continue;
            return Refuse("The registry database's file '" + side +
                          "' cannot be used: " + std::strerror(errno));
        }
        if (std::string problem = PrivateFileProblem(info, "registry database's file", side);
            !problem.empty())
            return Refuse(problem);
    }
    return ERROR_SUCCESS;
}

DWORD CRegistryDb::Refuse(const std::string& why) {
    SetOpenError(why);
    return ERROR_ACCESS_DENIED;
}

DWORD CRegistryDb::CreateDatabase() {
    // The registry is made complete under a name of its own, then linked into place: no
    // other process ever sees it half made, and one made meanwhile by another process is
    // kept (link never replaces a file).
    std::string temp = path_ + ".new-XXXXXX";
    int fd = mkstemp(temp.data()); // O_CREAT | O_EXCL, mode 0600
    if (fd < 0)
        return Fail(ERROR_CANTOPEN, std::strerror(errno));
    fchmod(fd, 0600); // exactly 0600 whatever the umask; SQLite gives its journals this mode
    close(fd);
    std::string why;
    DWORD error = ERROR_SUCCESS;
    if (!WriteSchema(temp, why))
        error = Fail(ERROR_CANTOPEN, "it could not be created: " + why);
    else if (link(temp.c_str(), path_.c_str()) != 0 && errno != EEXIST)
        error = Fail(ERROR_CANTOPEN, std::strerror(errno));
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        unlink((temp + suffix).c_str());
    return error;
}

DWORD CRegistryDb::Exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? ERROR_SUCCESS : ErrorFromSqlite(rc);
}

DWORD CRegistryDb::CheckFormat() {
    CRegistryTransaction tx(*this, TxKind::Read);
    if (tx.Error())
        return tx.Error();
    int64_t version = 0;
    int64_t objects = 0;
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
    if (version > kSchemaVersion)
        return Fail(ERROR_BADDB,
                    "written by a newer version (format " + std::to_string(version) + ")");
    if (version == 0 && objects != 0)
        return Fail(ERROR_BADDB, "not a registry database (it holds other tables)");
    if (version == 0)
        return Fail(ERROR_BADDB, "an empty database, not a registry");
    return ERROR_SUCCESS;
}

// Transaction statements are prepared once per connection like the others.
DWORD CRegistryDb::Begin(TxKind kind) {
    if (depth_ > 0) {
        // Inside a group the outer transaction is the one: a read group cannot take the
        // write lock half-way, since another process may have written since it began.
        if (kind == TxKind::Write && groupKind_ == TxKind::Read)
            return ERROR_ACCESS_DENIED;
        ++depth_;
        return ERROR_SUCCESS;
    }
    CRegistryStatement begin(*this, kind == TxKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    begin.Run();
    if (begin.Error() == ERROR_SUCCESS) {
        depth_ = 1;
        groupKind_ = kind;
    }
    return begin.Error();
}

DWORD CRegistryDb::Commit() {
    if (depth_ > 1) {
        --depth_;
        return ERROR_SUCCESS;
    }
    depth_ = 0;
    CRegistryStatement commit(*this, "COMMIT");
    commit.Run();
    return commit.Error();
}

void CRegistryDb::Rollback() {
    if (depth_ > 1) {
        // An inner step that gives up (a read that found nothing) leaves the decision to
        // the group, which commits or rolls back as a whole.
        --depth_;
        return;
    }
    depth_ = 0;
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
        SetOpenError("registry database '" + path_ +
                     "' is locked: another process kept it busy for " +
                     std::to_string(kBusyTimeoutMs / 1000) + " seconds");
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
