// FTP LIST replies as a server may send them.
#include "platform/inet/ftp/ftp_list_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    platform::FtpListParser parser(1700000000);
    for (const platform::FindData& entry : parser.ParseListing(input)) {
        // A name never reaches past the line it came from.
        if (entry.fileName.empty() || entry.fileName.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
