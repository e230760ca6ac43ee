// What an FTP server sends on the control connection: replies of any shape, STAT listings
// and passive-mode answers.
#include "download/loaders/ftp_passive_reply.h"
#include "download/loaders/ftp_reply_reader.h"
#include "download/loaders/ftp_stat_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CFtpReplyReader reader;
    size_t used = 0;
    while (used < input.size() && !reader.Feed(input[used]))
        ++used;
    // The kept text is bounded, and the reader never asks for more than the limit.
    if (reader.Text().size() > CFtpReplyReader::kKeptBytes ||
        used > CFtpReplyReader::kMaxReplyBytes)
        std::abort();
    const int replyClass = reader.ReplyClass();
    if (replyClass < 0 || replyClass > 9)
        std::abort();
    int64_t fileSize = 0;
    std::time_t time = 0;
    const ftp_stat::Result found = ftp_stat::Parse(input, 2026, fileSize, time);
    if (found == ftp_stat::kFound && fileSize < 0)
        std::abort();
    uint16_t port = 0;
    uint32_t address = 0;
    if (ftp_passive::ParseEpsv(input, port) && port == 0)
        std::abort();
    if (ftp_passive::ParsePasv(input, address, port) && port == 0)
        std::abort();
    return 0;
}
