#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

/// Two pages of memory of which the second cannot be read: Place puts a text so that its
/// terminating 0 is the first page's last byte, where a scan that reads one byte too far
/// faults.
class CPageEndText {
  public:
    CPageEndText() {
        void* map =
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED && mprotect(static_cast<char*>(map) + page, page, PROT_NONE) == 0)
            base = static_cast<char*>(map);
    }
    ~CPageEndText() {
        if (base)
            munmap(base, 2 * page);
    }
    CPageEndText(const CPageEndText&) = delete;
    CPageEndText& operator=(const CPageEndText&) = delete;

    bool Ready() const { return base != nullptr; }

    const char* Place(const std::string& text) {
        char* at = base + page - text.size() - 1;
        std::memcpy(at, text.c_str(), text.size() + 1);
        return at;
    }

  private:
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char* base = nullptr;
};
