// Size of the registry's write-ahead log under concurrent writers. Each run starts in a
// fresh home; every thread writes values of its own the way independent callers do (open,
// set, read back, close), and the largest size the WAL file reaches is reported.
// With several threads the library's own time column is the run's wall time divided by the
// iterations of all threads together, which is a throughput, not what one operation takes:
// op_us is each thread's own time per operation (averaged over the threads) and ops_per_s
// counts the operations of all threads per second of the run.
//
// ConcurrentSqlite is the floor: the same statements in the same transactions on the same
// database, each thread on a plain SQLite connection of its own with SQLite's own busy
// timeout and checkpoints.
#include "platform/registry/registry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace platform;

namespace {

std::string runHome;
std::atomic<off_t> walMax{0};

void FreshHome(const benchmark::State&) {
    runHome = (std::filesystem::temp_directory_path() / "tw-wal-bench-XXXXXX").string();
    if (!mkdtemp(runHome.data()))
        std::abort();
    setenv("TARNWICK_HOME", runHome.c_str(), 1);
    walMax = 0;
}

void RemoveHome(const benchmark::State&) {
    std::error_code ec;
    std::filesystem::remove_all(runHome, ec);
}

void SampleWal() {
    struct stat info {};
    if (stat((runHome + "/registry.db-wal").c_str(), &info) != 0)
        return;
    off_t seen = walMax.load();
    while (info.st_size > seen && !walMax.compare_exchange_weak(seen, info.st_size)) {
    }
}

void Report(benchmark::State& state, std::chrono::steady_clock::time_point started) {
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - started;
    SampleWal();
    const double ops = static_cast<double>(state.iterations());
    state.counters["op_us"] =
        benchmark::Counter(spent.count() / ops, benchmark::Counter::kAvgThreads);
    state.counters["ops_per_s"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
    if (state.thread_index() == 0)
        state.counters["wal_max_MB"] = static_cast<double>(walMax.load()) / 1e6;
}

void ConcurrentWriters(benchmark::State& state) {
    std::string prefix = "t" + std::to_string(state.thread_index()) + "-";
    int64_t i = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HKEY key = 0;
        RegCreateKey(HKEY_CURRENT_USER, "Software\\WalBench", &key);
        DWORD back = 0;
        std::string name = prefix + std::to_string(i % 20000);
        RegSetDword(key, name, static_cast<DWORD>(i));
        RegGetDword(key, name, back);
        RegCloseKey(key);
        benchmark::DoNotOptimize(back);
        if (++i % 50 == 0)
            SampleWal();
    }
    Report(state, started);
}
BENCHMARK(ConcurrentWriters)
    ->Setup(FreshHome)
    ->Teardown(RemoveHome)
    ->Iterations(20000)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();

/// One thread's plain SQLite connection with the statements a registry operation runs.
class DirectConnection {
  public:
    explicit DirectConnection(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_busy_timeout(db, 25000);
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA journal_size_limit=4194304");
        for (const char* sql : kStatements) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
                SQLITE_OK)
                std::abort();
            statements.push_back(stmt);
        }
    }
    ~DirectConnection() {
        for (sqlite3_stmt* stmt : statements)
            sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    /// Opens Software\WalBench below the user root (an existing key is looked up in a
    /// read), sets a number there and reads it back.
    void Operation(const std::string& name, int64_t number) {
        Run(kBeginRead);
        Run(kKeyExists, 1);
        const int64_t software = Run(kChild, 1, "Software");
        const int64_t key = Run(kChild, software, "WalBench");
        Run(kRollback);
        Run(kBeginWrite);
        Run(kKeyExists, key);
        Bind(kSetValue, key, name);
        sqlite3_bind_int(statements[kSetValue], 3, 4);
        sqlite3_bind_blob(statements[kSetValue], 4, &number, 4, SQLITE_TRANSIENT);
        Step(kSetValue);
        Run(kCommit);
        Run(kBeginRead);
        Run(kKeyExists, key);
        Run(kGetValue, key, name.c_str());
        Run(kRollback);
    }

  private:
    enum {
        kBeginWrite,
        kBeginRead,
        kCommit,
        kRollback,
        kKeyExists,
        kChild,
        kSetValue,
        kGetValue,
    };
    static constexpr const char* kStatements[] = {
        "BEGIN IMMEDIATE",
        "BEGIN",
        "COMMIT",
        "ROLLBACK",
        "SELECT 1 FROM keys WHERE id = ?",
        "SELECT id, flags FROM keys WHERE parent = ? AND name = ?",
        "INSERT INTO vals(key, name, type, data) VALUES (?, ?, ?, ?) ON CONFLICT(key, name)"
        " DO UPDATE SET type = excluded.type, data = excluded.data",
        "SELECT type, data FROM vals WHERE key = ? AND name = ?",
    };

    void Exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    void Bind(int which, int64_t id, const std::string& name) {
        sqlite3_bind_int64(statements[which], 1, id);
        sqlite3_bind_text(statements[which], 2, name.c_str(), -1, SQLITE_TRANSIENT);
    }
    /// The first column of the first row (0 without a row).
    int64_t Step(int which) {
        sqlite3_stmt* stmt = statements[which];
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            std::abort();
        const int64_t first = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_reset(stmt);
        return first;
    }
    int64_t Run(int which) { return Step(which); }
    int64_t Run(int which, int64_t id) {
        sqlite3_bind_int64(statements[which], 1, id);
        return Step(which);
    }
    int64_t Run(int which, int64_t id, const char* name) {
        Bind(which, id, name);
        return Step(which);
    }

    sqlite3* db = nullptr;
    std::vector<sqlite3_stmt*> statements;
};

/// The fresh home's registry made by the registry itself, with the key the threads use.
void FreshRegistry(const benchmark::State& state) {
    FreshHome(state);
    HKEY key = 0;
    if (RegCreateKey(HKEY_CURRENT_USER, "Software\\WalBench", &key) != 0)
        std::abort();
    RegCloseKey(key);
}

void ConcurrentSqlite(benchmark::State& state) {
    std::string prefix = "t" + std::to_string(state.thread_index()) + "-";
    DirectConnection connection(runHome + "/registry.db");
    int64_t i = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        connection.Operation(prefix + std::to_string(i % 20000), i);
        if (++i % 50 == 0)
            SampleWal();
    }
    Report(state, started);
}
BENCHMARK(ConcurrentSqlite)
    ->Setup(FreshRegistry)
    ->Teardown(RemoveHome)
    ->Iterations(20000)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
