// Feeds arbitrary bytes to the reader of the hosts journal, as a journal cut off or damaged
// anywhere would hold them. Whatever it takes as whole must be exactly what the writer's form
// gives for the contents it read.
#include "optimize/hosts_journal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = "/etc/hosts";
    std::string old;
    bool forPath = false;
    const bool whole = hosts_storage::ReadJournal(text, path, old, forPath);
    if (whole && forPath &&
        text != "TWHOSTSJOURNAL 1\n" + path + "\n" + std::to_string(old.size()) + "\n" + old)
        std::abort();
    if (whole && !forPath && old.size() > text.size())
        std::abort();
    return 0;
}
