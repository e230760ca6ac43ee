// Received ICMP packets (from anyone on the network) through the answer check of the echo
// service, both as raw-socket packets and as ping-socket packets.
#include "platform/net/icmp_answer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::IcmpRequest request;
    request.destination = 0x0100007F; // 127.0.0.1
    request.identifier = 0x1234;
    request.sequence = 1;
    platform::IcmpAnswer answer;
    if (platform::ParseIcmpAnswer(data, size, true, 0, 0, request, answer) && answer.data) {
        uint8_t sum = 0;
        for (size_t i = 0; i < answer.dataSize; ++i)
            sum = static_cast<uint8_t>(sum ^ answer.data[i]);
        volatile uint8_t sink = sum;
        (void)sink;
    }
    request.anyIdentifier = true;
    platform::ParseIcmpAnswer(data, size, false, request.destination, 64, request, answer);
    return 0;
}
