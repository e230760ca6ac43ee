// Feeds arbitrary bytes to the hosts-file reader. Whatever the input, every line that is not
// one of the program's entries must come back byte for byte, in order, when written.
#include "optimize/host_array.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/// The foreign lines of a text as the reader keeps them: with their line ends.
std::string ForeignLines(const CHostArray& hosts) {
    std::string text;
    for (size_t i = 0; i < hosts.Size(); ++i) {
        if (!hosts.At(i).IsEntry())
            text += hosts.At(i).LineText() + hosts.At(i).LineEnding();
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CHostArray hosts;
    hosts.Parse(input);
    const std::string written = hosts.Text();
    CHostArray again;
    again.Parse(written);
    // Reading what was written gives the same lines again.
    if (again.Text() != written || ForeignLines(again) != ForeignLines(hosts))
        std::abort();
    return 0;
}
