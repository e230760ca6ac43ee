#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace platform;

namespace {

constexpr int kValuesPerWriter = 1000;
constexpr const char* kSharedKey = "Software\\Concurrent";

// The number is padded to four digits so that name order is also number order: a0002 sorts before
// a0010, where a2 would sort after a10.
std::string ValueName(const std::string& prefix, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d", prefix.c_str(), i);
    return name;
}

// Writes the values of one writer, each through its own open/set/close as independent
// callers would, reading every value back at once.
int WriteValues(const std::string& prefix) {
    int failures = 0;
    for (int i = 0; i < kValuesPerWriter; ++i) {
        HKEY key = 0;
        if (RegCreateKey(HKEY_CURRENT_USER, kSharedKey, &key) != 0) {
            ++failures;
            // Without a handle there is nothing to write or close, so the value counts as one
            // failure and the loop goes on.
            continue;
        }
        std::string name = ValueName(prefix, i);
        DWORD back = 0;
        // A failed write, a failed read and a wrong number each count as the same single failure,
        // since the conditions stop at the first that holds.
        if (RegSetDword(key, name, static_cast<DWORD>(i)) != 0 ||
            RegGetDword(key, name, back) != 0 || back != static_cast<DWORD>(i))
            ++failures;
        RegCloseKey(key);
    }
    return failures;
}

std::vector<std::string> SharedValuesOf(const std::string& path) {
    std::vector<std::string> names;
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, path, RegAccess::Read, &key), 0u);
    EXPECT_EQ(RegListValues(key, names), 0u);
    RegCloseKey(key);
    return names;
}

std::vector<std::string> SharedValues() {
    return SharedValuesOf(kSharedKey);
}

// Runs only as the child of TwoProcessesLoseNoValue.
TEST(RegistryChild, WriteValues) {
    // The prefix keeps the two children's value names apart. They compete for the same key, yet
    // neither can hide the loss of the other's value by writing the same name.
    const char* prefix = std::getenv("TW_REGISTRY_WRITER");
    if (!prefix)
        GTEST_SKIP() << "runs as a child process only";
    EXPECT_EQ(WriteValues(prefix), 0);
}

using RegistryConcurrency = RegistryTest;

TEST_F(RegistryConcurrency, TwoProcessesLoseNoValue) {
    // Values left from an earlier use of the key would spoil the exact count below. The result is
    // ignored because the key may not exist.
    RegDeleteTree(HKEY_CURRENT_USER, kSharedKey);
    pid_t first = tw::test::SpawnSelf("RegistryChild.WriteValues", {"TW_REGISTRY_WRITER=a"});
    pid_t second = tw::test::SpawnSelf("RegistryChild.WriteValues", {"TW_REGISTRY_WRITER=b"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(tw::test::WaitChild(first), 0);
    EXPECT_EQ(tw::test::WaitChild(second), 0);
    std::vector<std::string> names = SharedValues();
    ASSERT_EQ(names.size(), 2u * kValuesPerWriter);
    // With 1000 values per writer the names run from a0000 to a0999 and then from b0000 to b0999,
    // so both ends of the list are known.
    EXPECT_EQ(names.front(), ValueName("a", 0));
    EXPECT_EQ(names.back(), ValueName("b", kValuesPerWriter - 1));
}

TEST_F(RegistryConcurrency, ThreadsLoseNoValue) {
    RegDeleteTree(HKEY_CURRENT_USER, kSharedKey);
    // The key has to exist before the listing loop starts, or SharedValues could fail to open it
    // before the first writer has created it.
    Create(kSharedKey);
    std::vector<std::thread> threads;
    // One slot per thread, so the threads share no element and need no lock. The -1 would show a
    // thread that never stored its count.
    std::vector<int> failures(4, -1);
    // The prefixes are p, q, r and s, one for each thread.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &failures] { failures[t] = WriteValues(std::string(1, 'p' + t)); });
    // Meanwhile this thread keeps enumerating: every listing is a consistent snapshot.
    size_t last = 0;
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> names = SharedValues();
        // The writers only add values, so a listing shorter than the one before would have missed
        // committed ones.
        EXPECT_GE(names.size(), last);
        last = names.size();
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(SharedValues().size(), 4u * kValuesPerWriter);
}

// Start-up work on a helper thread hands its open connection to the thread that goes on.
TEST_F(RegistryConcurrency, AConnectionHandedToAnotherThreadServesIt) {
    ASSERT_EQ(RegSetDword(Create("Software\\Handover"), "n", 7), 0u);
    auto read = [](const char* name) {
        HKEY key = 0;
        DWORD value = 0;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Handover", RegAccess::All, &key), 0u);
        EXPECT_EQ(RegGetDword(key, name, value), 0u) << name;
        RegCloseKey(key);
        return value;
    };
    RegConnection connection;
    std::thread helper([&] {
        EXPECT_EQ(read("n"), 7u);
        // The connection is taken on the thread that opened it and moved into the test's variable.
        // The join below orders this before the next thread's use of it.
        connection = RegTakeThreadConnection();
    });
    helper.join();
    std::thread next([&] {
        RegAdoptThreadConnection(std::move(connection));
        HKEY key = 0;
        ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Handover", RegAccess::All, &key), 0u);
        EXPECT_EQ(RegSetDword(key, "m", 8), 0u);
        RegCloseKey(key);
        EXPECT_EQ(read("m"), 8u);
        // A thread that has a connection keeps it; one taken from nowhere changes nothing.
        RegAdoptThreadConnection(RegTakeThreadConnection());
        // Adopting an empty connection must not displace the one this thread already has, so the
        // read below still works.
        RegAdoptThreadConnection(RegConnection());
        EXPECT_EQ(read("n"), 7u);
    });
    next.join();
    EXPECT_EQ(read("m"), 8u);
}

TEST_F(RegistryConcurrency, ForkedChildUsesItsOwnConnection) {
    HKEY key = Create("Software\\Forked");
    ASSERT_EQ(RegSetDword(key, "parent", 1), 0u); // the parent's connection is open now
    pid_t pid = fork();
    // An SQLite connection must not be used across a fork, so the child needs one of its own even
    // though it inherited the parent's. The handle itself goes on working in both processes.
    if (pid == 0) {
        int failures = 0;
        for (int i = 0; i < 200; ++i)
            failures += RegSetDword(key, "child" + std::to_string(i), 1) != 0;
        // _exit leaves at once, so the child neither runs the parent's exit handlers nor carries
        // on with the remaining tests. The status is how its failures reach WaitChild.
        _exit(failures == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(RegSetDword(key, "parent" + std::to_string(i), 1), 0u);
    EXPECT_EQ(tw::test::WaitChild(pid), 0);
    std::vector<std::string> names;
    RegListValues(key, names);
    // One value from before the fork, 200 from the child and 200 from the parent make 401.
    EXPECT_EQ(names.size(), 401u);
}

// A second thread's new connection must leave the first one's locks in place: without them
// a process closing its connection takes itself for the last user and removes the journal
// and the shared index this process still reads through.
TEST_F(RegistryConcurrency, ANewConnectionKeepsTheLocksOfTheOthers) {
    RegDeleteTree(HKEY_CURRENT_USER, kSharedKey);
    HKEY key = Create(kSharedKey);
    ASSERT_EQ(RegSetDword(key, "parent", 1), 0u); // this thread's connection is open now
    auto readInNewThread = [](const std::string& name, DWORD& value) {
        DWORD error = 1;
        std::thread reader([&] {
            HKEY mine = 0;
            error = RegOpenKey(HKEY_CURRENT_USER, kSharedKey, RegAccess::Read, &mine);
            if (!error)
                error = RegGetDword(mine, name, value);
            RegCloseKey(mine);
        });
        reader.join();
        return error;
    };
    DWORD value = 0;
    ASSERT_EQ(readInNewThread("parent", value), 0u);
    // The child's connection closes when it ends.
    pid_t child = tw::test::SpawnSelf("RegistryChild.WriteValues", {"TW_REGISTRY_WRITER=c"});
    ASSERT_GT(child, 0);
    ASSERT_EQ(tw::test::WaitChild(child), 0);
    // Written through this thread's connection, read through a new one: both must use the
    // same journal.
    ASSERT_EQ(RegSetDword(key, "after", 3), 0u);
    value = 0;
    EXPECT_EQ(readInNewThread("after", value), 0u) << RegistryOpenError();
    EXPECT_EQ(value, 3u);
    std::string last = ValueName("c", kValuesPerWriter - 1);
    EXPECT_EQ(readInNewThread(last, value), 0u) << RegistryOpenError();
    EXPECT_EQ(value, static_cast<DWORD>(kValuesPerWriter - 1));
}

// Another connection holding the write lock, as a writer in another process does.
class CWriteLockHolder {
  public:
    CWriteLockHolder() {
        sqlite3_open_v2(RegistryPath().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE takes the write lock straight away instead of at the first change. The
        // DELETE stays uncommitted, so a reader that saw it would find no values.
        locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE; DELETE FROM vals", nullptr, nullptr,
                               nullptr) == SQLITE_OK;
    }
    ~CWriteLockHolder() {
        // Rolling back restores the deleted rows and releases the lock, so the lock lasts as long
        // as the object does.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool Locked() const { return locked_; }

  private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

TEST_F(RegistryConcurrency, ANewConnectionReadsWhileAWriterHoldsTheLock) {
    ASSERT_EQ(RegSetDword(Create("Software\\Locked"), "n", 7), 0u);
    CWriteLockHolder writer;
    ASSERT_TRUE(writer.Locked());
    // A new thread opens a connection of its own, as a new process does.
    DWORD error = 1;
    DWORD value = 0;
    bool created = true;
    std::thread reader([&] {
        HKEY key = 0;
        error = RegOpenKey(HKEY_CURRENT_USER, "Software\\Locked", RegAccess::Read, &key);
        if (!error)
            error = RegGetDword(key, "n", value);
        RegCloseKey(key);
        // Creating a key that exists only opens it: no wait for the writer either.
        if (!error)
            error = RegCreateKey(HKEY_CURRENT_USER, "Software\\Locked", &key, &created);
        RegCloseKey(key);
    });
    reader.join();
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(value, 7u) << "the writer's uncommitted change was seen";
    EXPECT_FALSE(created);
}

TEST_F(RegistryConcurrency, AWriterThatWaitsTooLongSaysTheRegistryIsLocked) {
    HKEY key = Create("Software\\Locked");
    ScopedManualClock clock;
    DWORD error = 0;
    {
        CWriteLockHolder writer;
        ASSERT_TRUE(writer.Locked());
        // Polled while the thread runs, so it has to be atomic. The plain error variable is read
        // only after the join.
        std::atomic<bool> done{false};
        std::thread blocked([&] {
            error = RegSetDword(key, "n", 1);
            done = true;
        });
        // The waiting writer gives up once 25 seconds have passed on the platform clock.
        while (!done) {
            // The clock is moved again and again because the writer may start waiting after the
            // first steps have already passed.
            clock->Advance(1000);
            std::this_thread::yield();
        }
        blocked.join();
    }
    EXPECT_EQ(error, ERROR_TIMEOUT);
    std::string text = RegistryOpenError();
    EXPECT_NE(text.find("is locked"), std::string::npos) << text;
    EXPECT_NE(text.find(RegistryPath()), std::string::npos) << text;
    // Once the lock is released, writing works again.
    EXPECT_EQ(RegSetDword(key, "n", 2), 0u);
}

// Many connections that find no registry create it at once: each sees one complete registry.
TEST_F(RegistryConcurrency, FirstUseFromManyConnectionsAtOnce) {
    std::string home = tw::test::MakeTempDir("fresh");
    std::string own = tw::test::Home();
    // The new home holds no registry yet. The variable is changed before the threads start and put
    // back after they are joined, so none of them reads it during a change.
    setenv("TARNWICK_HOME", home.c_str(), 1);
    std::vector<std::thread> threads;
    std::vector<DWORD> errors(6, 1);
    std::atomic<int> ready{0};
    for (size_t t = 0; t < errors.size(); ++t) {
        threads.emplace_back([&, t] {
            // Each thread counts itself once and then spins until all six have arrived, which
            // makes the first uses overlap as closely as possible.
            for (++ready; ready < static_cast<int>(errors.size());)
                std::this_thread::yield();
            HKEY key = 0;
            errors[t] = RegCreateKey(HKEY_CURRENT_USER, "Software\\First", &key);
            if (!errors[t])
                errors[t] = RegSetDword(key, "t" + std::to_string(t), 1);
            RegCloseKey(key);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(errors, std::vector<DWORD>(errors.size(), 0)) << RegistryOpenError();
    // Six values, t0 to t5, must be in one key. Fewer would mean that a thread had written to a
    // registry that another one then replaced.
    EXPECT_EQ(SharedValuesOf("Software\\First").size(), errors.size());
    setenv("TARNWICK_HOME", own.c_str(), 1);
}

} // namespace
