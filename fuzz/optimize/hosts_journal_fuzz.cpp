// Feeds arbitrary bytes to the reader of the hosts journal, as a journal cut off or damaged
// anywhere would hold them. What it takes as whole must be the journal's last bytes, after a
// head that names the file, and no longer than the journal.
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
    const std::string head = "TWHOSTSJOURNAL 1\n" + path + "\n";
    if (whole && forPath && text.compare(0, head.size(), head) != 0)
        std::abort();
    if (whole && (old.size() >= text.size() ||
                  text.compare(text.size() - old.size(), old.size(), old) != 0))
        std::abort();
    return 0;
}
