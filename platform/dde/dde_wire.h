#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The frames of a conversation between processes: the client's call and the server's
// answer. Every field is checked when read; a frame that does not parse is refused whole.
namespace platform::dde {

enum class Op : uint8_t { Connect = 1, Request = 2, Poke = 3, Execute = 4, Disconnect = 5 };

struct CallFrame {
    Op op = Op::Connect;
    uint32_t conv = 0;   ///< the client's number for the conversation
    uint32_t pid = 0;    ///< the calling process
    uint64_t start = 0;  ///< its start time, to tell a reused process id apart
    uint32_t format = 0; ///< clipboard format of item and data
    std::string service; ///< Connect
    std::string topic;   ///< Connect
    std::string item;    ///< Request, Poke
    std::string data;    ///< Poke, Execute
};

enum class Status : uint8_t { Ok = 0, NotProcessed = 1, Busy = 2, Refused = 3 };

struct ReplyFrame {
    Status status = Status::Ok;
    uint32_t ack = 0;    ///< acknowledgement flags of poke and execute
    uint32_t format = 0; ///< of the request's data
    std::string data;
};

/// Names, items and the data of one frame are bounded; longer ones do not parse.
inline constexpr size_t kMaxName = 255;
inline constexpr size_t kMaxItem = 64 * 1024;

std::string EncodeCall(const CallFrame& call);
std::optional<CallFrame> DecodeCall(std::string_view bytes);
std::string EncodeReply(const ReplyFrame& reply);
std::optional<ReplyFrame> DecodeReply(std::string_view bytes);

/// The endpoint of a service name: "dde-" and the lower-case name in hex; "" when the name
/// is empty or too long for an endpoint.
std::string ServiceEndpoint(std::string_view service);

} // namespace platform::dde
