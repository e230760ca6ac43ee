/*
 * Picks the numbers out of FTP passive-mode replies with a small bounded number reader. Both
 * parsers return false on malformed text or port 0, and the outputs are to be used only after
 * true.
 */
#include "download/loaders/ftp_passive_reply.h"

#include <arpa/inet.h>

namespace ftp_passive {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// A decimal number of at most `limit` at `pos`; moves past it.
bool ReadNumber(const std::string& text, size_t& pos, unsigned limit, unsigned& value) {
    value = 0;
    const size_t start = pos;
    // At most six digits are taken, so the value cannot overflow before it is compared with the
    // limit.
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < 6) {
        value = value * 10 + static_cast<unsigned>(text[pos] - '0');
        ++pos;
    }
    return pos > start && value <= limit;
}

} // namespace

bool ParseEpsv(const std::string& reply, uint16_t& port) {
    const size_t open = reply.find('(');
    if (open == std::string::npos || open + 4 >= reply.size())
        return false;
    // Whatever character follows the parenthesis is the delimiter; it must appear three times
    // before the port and once after it.
    const char delimiter = reply[open + 1];
    if (reply[open + 2] != delimiter || reply[open + 3] != delimiter)
        return false;
    size_t pos = open + 4;
    unsigned value = 0;
    if (!ReadNumber(reply, pos, 65535, value) || value == 0)
        return false;
    if (pos >= reply.size() || reply[pos] != delimiter)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool ParsePasv(const std::string& reply, uint32_t& address, uint16_t& port) {
    size_t pos = reply.find('(');
    // Without a parenthesis the search starts after "227 ", so the reply code is not taken for the
    // first number.
    pos = pos == std::string::npos ? 4 : pos + 1;
    while (pos < reply.size() && !IsDigit(reply[pos]))
        ++pos;
    unsigned parts[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (!ReadNumber(reply, pos, 255, parts[i]))
            return false;
        if (i < 5) {
            if (pos >= reply.size() || reply[pos] != ',')
                return false;
            ++pos;
        }
    }
    address = htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
    // The high byte comes first: 25 and 46 give 25 * 256 + 46 = 6446.
    port = static_cast<uint16_t>(parts[4] * 256 + parts[5]);
    return port != 0;
}

} // namespace ftp_passive
