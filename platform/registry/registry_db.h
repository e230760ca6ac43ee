#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::registry {

/// Fixed ids of the keys every registry database holds from its creation.
constexpr int64_t kCurrentUserId = 1;
constexpr int64_t kLocalMachineId = 2;
constexpr int64_t kUsersId = 3;
constexpr int64_t kClassesId = 5; // HKLM\Software\Classes

class CRegistryDb;

/// One prepared statement of a connection, reset when it goes out of scope.
class CRegistryStatement {
  public:
    CRegistryStatement(CRegistryDb& db, const char* sql);
    ~CRegistryStatement();
    CRegistryStatement(const CRegistryStatement&) = delete;
    CRegistryStatement& operator=(const CRegistryStatement&) = delete;

    CRegistryStatement& Bind(int index, int64_t value);
    CRegistryStatement& BindText(int index, std::string_view text);
    CRegistryStatement& BindBlob(int index, std::string_view bytes);
    /// Steps once: true while a row is available. A failure is kept in Error().
    bool Step();
    /// Steps to the end (for statements that return no rows); false on failure.
    bool Run();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    DWORD Error() const { return error_; }

  private:
    CRegistryDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
    DWORD error_ = 0;
};

/// One SQLite connection to TARNWICK_HOME/registry.db, used by one thread. The database is
/// created (mode 0600, WAL journal) when missing; a file that is not a registry database
/// (an empty file included) or a symbolic link is reported and left as it is, never
/// replaced. A read never takes the write lock; a lock held by another connection is waited
/// for up to 25 seconds (ERROR_TIMEOUT, "... is locked ..." as the error text). Closing
/// leaves a small write-ahead log in place for the next connection, with what this one
/// committed synced to the disk.
class CRegistryDb {
  public:
    ~CRegistryDb();
    CRegistryDb(const CRegistryDb&) = delete;
    CRegistryDb& operator=(const CRegistryDb&) = delete;

    /// The calling thread's connection, opened on first use (and again after a fork or a
    /// change of TARNWICK_HOME). Null with `error` set when the database cannot be used.
    static CRegistryDb* ForThread(DWORD& error);
    /// Takes the calling thread's connection away from it (null when it has none).
    static std::unique_ptr<CRegistryDb> TakeFromThread();
    /// Makes `connection` the calling thread's, unless the thread has one already (then it is
    /// closed). A connection is used by one thread at a time.
    static void GiveToThread(std::unique_ptr<CRegistryDb> connection);

    enum class TxKind { Read, Write };
    /// Begins a transaction; inside one already open it joins it (a write inside a read
    /// transaction fails with ERROR_ACCESS_DENIED), and only the outermost Commit or
    /// Rollback ends it.
    DWORD Begin(TxKind kind);
    DWORD Commit();
    void Rollback();

    sqlite3_stmt* Prepare(const char* sql, DWORD& error);
    /// The registry error number for a SQLite result code (recording damage as the open
    /// error text).
    DWORD ErrorFromSqlite(int rc);
    const std::string& Path() const { return path_; }
    /// Called after every commit that wrote to the log, with the pages the log holds.
    void NoteCommit(int frames) {
        unsynced_ = true;
        walFrames_ = frames;
    }

  private:
    CRegistryDb() = default;
    DWORD Open(const std::string& path);
    /// Makes sure the file is there (creating a new registry when it is missing) and is a
    /// regular, non-empty file that is not a symbolic link.
    DWORD PrepareFile();
    DWORD CheckSideFiles();
    DWORD Refuse(const std::string& why);
    DWORD CreateDatabase();
    DWORD Exec(const char* sql);
    DWORD CheckFormat();
    DWORD Fail(DWORD code, const std::string& why);
    static int RetryWhileBusy(void* self, int attempt);
    void CheckpointOnClose();
    void SyncLog();

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string home_;
    pid_t pid_ = 0;
    uint32_t busySince_ = 0;
    uint64_t jitter_ = 0;
    bool unsynced_ = false;
    int walFrames_ = 0;
    int depth_ = 0;
    TxKind groupKind_ = TxKind::Read;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

/// A transaction that rolls back unless committed.
class CRegistryTransaction {
  public:
    CRegistryTransaction(CRegistryDb& db, CRegistryDb::TxKind kind) : db_(db) {
        error_ = db_.Begin(kind);
    }
    ~CRegistryTransaction() {
        if (!error_ && !done_)
            db_.Rollback();
    }
    CRegistryTransaction(const CRegistryTransaction&) = delete;
    CRegistryTransaction& operator=(const CRegistryTransaction&) = delete;

    DWORD Error() const { return error_; }
    DWORD Commit() {
        done_ = true;
        return db_.Commit();
    }

  private:
    CRegistryDb& db_;
    DWORD error_ = 0;
    bool done_ = false;
};

/// Records the text of the last failure to open the registry, or of a lock that was not
/// released in time (empty after a good open).
void SetOpenError(const std::string& text);
std::string CurrentOpenError();

} // namespace platform::registry
