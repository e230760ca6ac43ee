#include "platform/window/handle_allocator.h"

#include "platform/base/error.h"
#include "platform/base/home.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr uint32_t kBlock = 64;

struct Block {
    std::mutex lock;
    std::string home; // the block belongs to this home and this process only
    int pid = 0;
    uint64_t next = 0;
    uint64_t end = 0;
};

Block& TheBlock() {
    static Block* block = new Block;
    return *block;
}

// Reserves handles [first, first + kBlock) in the counter file. The counter runs over 64
// bits of which handles use the low 32; zero is skipped by the caller.
bool ReserveBlock(const std::string& home, uint64_t& first) {
    std::string path = home + "/run/hwnd.counter";
    HomeSubdir("run");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    bool ok = flock(fd, LOCK_EX) == 0;
    char text[32] = {};
    ssize_t got = ok ? pread(fd, text, sizeof text - 1, 0) : -1;
    ok = got >= 0;
    first = ok ? std::strtoull(text, nullptr, 10) : 0;
    if (first == 0)
        first = 1;
    std::string updated = std::to_string(first + kBlock);
    ok = ok && ftruncate(fd, 0) == 0 &&
         pwrite(fd, updated.data(), updated.size(), 0) == static_cast<ssize_t>(updated.size());
    if (!ok)
        SetLastError(ERROR_WRITE_FAULT);
    close(fd); // releases the lock
    return ok;
}

// Takes a new block when the block in hand is used up or belongs to another home or process.
bool Refill(Block& block) {
    std::string home = HomeDir();
    int pid = getpid();
    if (block.home == home && block.pid == pid && block.next != block.end)
        return true;
    uint64_t first = 0;
    if (!ReserveBlock(home, first))
        return false;
    block.home = home;
    block.pid = pid;
    block.next = first;
    block.end = first + kBlock;
    return true;
}

} // namespace

bool HandleAllocator::Reserve() {
    Block& block = TheBlock();
    std::lock_guard guard(block.lock);
    return Refill(block);
}

HWND HandleAllocator::Next() {
    Block& block = TheBlock();
    std::lock_guard guard(block.lock);
    for (;;) {
        if (!Refill(block))
            return 0;
        HWND hwnd = static_cast<HWND>(block.next++);
        if (hwnd != 0)
            return hwnd;
    }
}

} // namespace platform
