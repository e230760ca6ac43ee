/*
 * Checks named shared memory areas inside one process, across a fork and between racing threads.
 * An area is backed by a file below the home's run directory and lives as long as some object or
 * process holds it; after that its name counts as absent. Create makes a zeroed area or joins a
 * live one, returning true both times and telling the cases apart through GetLastError, while Open
 * can only join. Several tests share kName, so each depends on earlier ones having let go of their
 * areas.
 */
#include "platform/kernel/shared_memory.h"

#include "platform/base/error.h"
#include "platform/base/home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::SharedMemory;

namespace {

const std::string kName = "Tarnwick 3.0 File Mapping object (first instance detection).";

// Repeats the directory that SharedMemory::PathOf is expected to use, so a change of layout has to
// be made in both places.
std::filesystem::path AreaDir() {
    return std::filesystem::path(platform::HomeSubdir("run")) / "shm";
}

// A process that holds an area with a value in it until it is killed.
class Holder {
  public:
    // The child reports over a pipe once its area exists and holds the value, and the parent
    // blocks until then, so a test can open the area as soon as Ready() is true.
    Holder(const std::string& name, platform::DWORD value) {
        int ready[2];
        // On failure pid_ stays -1 and ready_ false, so Kill() has nothing to do.
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            SharedMemory area;
            char ok = area.Create(name, 4) ? 1 : 0;
            area.WriteDword(value);
            (void)!write(ready[1], &ok, 1);
            // The child must never return from here, or it would run the remaining tests a second
            // time; staying in the loop also keeps its area open.
            for (;;)
                pause();
        }
        // With the parent's write end closed, a child that dies early makes the read below return
        // 0 instead of blocking forever.
        close(ready[1]);
        char ok = 0;
        ready_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    ~Holder() { Kill(); }
    bool Ready() const { return ready_; }
    void Kill() {
        if (pid_ <= 0)
            return;
        // SIGKILL cannot be caught, so the child's area is never closed by its destructor.
        kill(pid_, SIGKILL);
        // Waiting until the child is gone ensures that the kernel has dropped its open files
        // before the test looks again; it also reaps the zombie.
        waitpid(pid_, nullptr, 0);
        // Makes a second call harmless, such as the destructor's after an explicit Kill().
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace

TEST(SharedMemory, CreateMakesAZeroedAreaAndASecondCreateJoinsIt) {
    SharedMemory first;
    ASSERT_TRUE(first.Create(kName, 16));
    // ERROR_SUCCESS after a successful Create means that this call made the area; joining gives
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
    ASSERT_TRUE(first.IsOpen());
    EXPECT_EQ(first.Size(), 16u);
    std::vector<char> zeros(16, 0);
    EXPECT_EQ(std::memcmp(first.Data(), zeros.data(), 16), 0);

    SharedMemory second;
    ASSERT_TRUE(second.Create(kName, 4));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(second.Size(), 16u); // the existing area, not the size asked for
    first.WriteDword(0x12345678);
    EXPECT_EQ(second.ReadDword(), 0x12345678u);

    SharedMemory reader;
    ASSERT_TRUE(reader.Open(kName));
    EXPECT_EQ(reader.ReadDword(), 0x12345678u);
}

TEST(SharedMemory, AreaIsAbsentOnceItsLastHolderClosedIt) {
    SharedMemory area;
    EXPECT_FALSE(area.Open(kName));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(area.IsOpen());
    EXPECT_EQ(area.ReadDword(), 0u);

    SharedMemory a, b;
    ASSERT_TRUE(a.Create(kName, 4));
    a.WriteDword(5);
    ASSERT_TRUE(b.Open(kName));
    // The creator has no special role: its closing leaves the area and the value 5 in place for b.
    a.Close();
    SharedMemory c;
    ASSERT_TRUE(c.Open(kName)); // b still holds it
    EXPECT_EQ(c.ReadDword(), 5u);
    b.Close();
    c.Close();
    EXPECT_FALSE(c.Open(kName));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    // A stale area is never reused: a new one starts zeroed at its own size.
    ASSERT_TRUE(c.Create(kName, 8));
    // The old area had 4 bytes and the value 5; success, 8 bytes and a zero together show that
    // nothing of it was taken over.
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
    EXPECT_EQ(c.Size(), 8u);
    EXPECT_EQ(c.ReadDword(), 0u);
}

TEST(SharedMemory, AnotherProcessReadsTheAreaUntilItsHolderIsKilled) {
    Holder holder(kName, 0xCAFE);
    ASSERT_TRUE(holder.Ready());
    SharedMemory area;
    ASSERT_TRUE(area.Open(kName));
    EXPECT_EQ(area.ReadDword(), 0xCAFEu);
    // The test's own hold has to end first, or the area would survive the kill and the next Open
    // would succeed.
    area.Close();

    holder.Kill();
    EXPECT_FALSE(area.Open(kName));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    SharedMemory fresh;
    ASSERT_TRUE(fresh.Create(kName, 4));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
    EXPECT_EQ(fresh.ReadDword(), 0u);
}

TEST(SharedMemory, AreaOutlivesAKilledCreatorWhileAnotherProcessHoldsIt) {
    Holder holder(kName, 77);
    ASSERT_TRUE(holder.Ready());
    SharedMemory keeper;
    ASSERT_TRUE(keeper.Open(kName));
    // Here keeper still holds the area when its creator dies, so the value must remain reachable
    // by name.
    holder.Kill();
    SharedMemory again;
    ASSERT_TRUE(again.Open(kName));
    EXPECT_EQ(again.ReadDword(), 77u);
}

TEST(SharedMemory, AnyNameStaysASingleEntryOfTheAreaDirectory) {
    const std::string longName(1000, 'x');
    // Some names are picked to collide under a careless mapping: "a/b" and "a%2Fb" if the percent
    // sign were not escaped, and the two long ones, differing only in their last character, if
    // names were simply cut.
    const std::vector<std::string> names = {"plain",
                                            "with space",
                                            "a/b",
                                            "../escape",
                                            "..",
                                            ".",
                                            "/abs/path",
                                            "back\\slash",
                                            "a%2Fb",
                                            "line\nbreak",
                                            std::string("nul\0byte", 8),
                                            longName,
                                            longName + "y"};
    std::set<std::string> paths;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::filesystem::path path = SharedMemory::PathOf(name);
        EXPECT_EQ(path.parent_path(), AreaDir());
        std::string file = path.filename().string();
        // Linux file systems commonly limit a file name to 255 bytes, far less than the
        // 1000-character names.
        EXPECT_LT(file.size(), 256u);
        // A leading dot would allow "." and ".." through and could clash with the ".new-" names of
        // half-built areas.
        EXPECT_NE(file[0], '.');
        EXPECT_EQ(file.find('/'), std::string::npos);
        paths.insert(path.string());

        SharedMemory area;
        ASSERT_TRUE(area.Create(name, 4));
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_EQ(paths.size(), names.size()); // different names, different areas
    // Taken literally, "../escape" would land in the parent of the area directory; the next check
    // looks one level higher.
    EXPECT_FALSE(std::filesystem::exists(AreaDir().parent_path() / "escape"));
    EXPECT_FALSE(std::filesystem::exists(AreaDir().parent_path().parent_path() / "escape"));
}

TEST(SharedMemory, CreateClearsWhatAKilledCreatorLeftHalfBuilt) {
    std::filesystem::create_directories(AreaDir());
    // Imitates the file of a creator killed before its area was finished; Create for an unrelated
    // name has to sweep it away.
    std::filesystem::path leftover = AreaDir() / ".new-Ab12Cd";
    { std::ofstream(leftover) << "xx"; }
    SharedMemory area;
    ASSERT_TRUE(area.Create(kName, 4));
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST(SharedMemory, BadArgumentsFail) {
    SharedMemory area;
    EXPECT_FALSE(area.Create("", 4));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(area.Create("x", 0));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(area.Open(""));
    EXPECT_EQ(area.Data(), nullptr);
}

// Creators and openers racing over a stale area: exactly one creator makes the new area,
// every other caller that succeeds ends up in that same area.
TEST(SharedMemory, RacingCreatorsAndOpenersShareOneArea) {
    constexpr int kRounds = 30;
    constexpr int kCreators = 3;
    constexpr int kOpeners = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        {
            SharedMemory stale; // left behind closed, to be cleaned up by the racers
            ASSERT_TRUE(stale.Create(kName, 4));
            stale.WriteDword(0xDEAD);
        }
        std::vector<SharedMemory> areas(kCreators + kOpeners);
        std::vector<platform::DWORD> errors(areas.size());
        // Holds int rather than bool because vector<bool> packs its elements into shared words,
        // and threads writing neighbouring results would race.
        std::vector<int> results(areas.size());
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < areas.size(); ++i) {
            // The index is captured by value since the loop goes on changing it; each thread then
            // writes only its own slots.
            threads.emplace_back([&, i] {
                // Holding the threads at this gate until all are started makes their calls overlap
                // as much as possible.
                while (!go)
                    std::this_thread::yield();
                // Indexes 0 to 2 create and 3 to 5 open.
                bool ok = i < kCreators ? areas[i].Create(kName, 4) : areas[i].Open(kName);
                results[i] = ok;
                errors[i] = platform::GetLastError();
            });
        }
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        int made = 0;
        // Creators must succeed in any order of events; the one that sees ERROR_SUCCESS made the
        // area and the others joined it.
        for (int i = 0; i < kCreators; ++i) {
            ASSERT_TRUE(results[i]);
            made += errors[i] == platform::ERROR_SUCCESS;
        }
        EXPECT_EQ(made, 1);
        // The value changes with the round, so data left from an earlier round, or a second area
        // under the same name, cannot pass for this one.
        areas[0].WriteDword(static_cast<platform::DWORD>(round + 1));
        for (size_t i = 0; i < areas.size(); ++i) {
            if (results[i]) {
                EXPECT_EQ(areas[i].ReadDword(), static_cast<platform::DWORD>(round + 1));
                continue;
            }
            // An opener may run before the new area exists, and then absence is the one acceptable
            // error.
            EXPECT_EQ(errors[i], platform::ERROR_FILE_NOT_FOUND);
        }
    }
}
