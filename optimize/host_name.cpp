/*
 * Decides from the text alone, without a look-up, whether a string can be a cached host name or is
 * a dotted IPv4 address, using the system's address parsers to spot literals.
 */
#include "optimize/host_name.h"

#include <arpa/inet.h>

namespace {

constexpr size_t kMaxName = 253;
constexpr size_t kMaxLabel = 63;

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

/// Letters make it a name; all digits and dots, however written ("10.1", "0x7f.1"), the
/// resolver may take for an address.
bool HasLetterLabel(const std::string& name) {
    in_addr address{};
    return inet_aton(name.c_str(), &address) == 0;
}

} // namespace

bool IsCacheableHostName(const std::string& name) {
    if (name.empty() || name.size() > kMaxName || name.front() == '-')
        return false;
    size_t label = 0;
    for (char c : name) {
        if (c == '.') {
            // An empty label ends the check, so ".a" and "a..b" fail.
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        if (!IsNameCharacter(c) || ++label > kMaxLabel)
            return false;
    }
    return HasLetterLabel(name);
}

bool IsDottedAddress(const std::string& text) {
    in_addr address{};
    char back[INET_ADDRSTRLEN] = {};
    // The round trip admits one spelling per address, and the comparison sees bytes behind an
    // embedded NUL that c_str() hides.
    return inet_pton(AF_INET, text.c_str(), &address) == 1 &&
           inet_ntop(AF_INET, &address, back, sizeof back) != nullptr && text == back;
}
