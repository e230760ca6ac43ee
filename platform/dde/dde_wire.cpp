/*
 * Turns call and reply frames into byte strings and back, and derives an endpoint name from a
 * service name. Writer and Reader share one encoding: integers go low byte first, texts as a
 * 32-bit length followed by their bytes. An encoder writes its fields in exactly the order the
 * matching decoder reads them, so the two must change together. Decoders read straight through
 * without testing each field, because Reader remembers a failure and Done reports it at the end.
 */
#include "platform/dde/dde_wire.h"

#include "platform/dde/ddeml.h"

namespace platform::dde {

namespace {

class Writer {
  public:
    void U8(uint8_t v) { out += static_cast<char>(v); }
    void U32(uint32_t v) {
        // Low byte first whatever the machine's own order: 0x0102 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Text(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        out.append(s);
    }
    std::string out;
};

/// Fails for good at the first read past the end or over a bound.
class Reader {
  public:
    explicit Reader(std::string_view in) : in(in) {}
    uint8_t U8() {
        if (!ok || pos >= in.size())
            return Fail();
        return static_cast<uint8_t>(in[pos++]);
    }
    // After a failure the missing bytes count as 0, so the value means nothing until Done has
    // confirmed the frame.
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(U8()) << (8 * i);
        return v;
    }
    uint64_t U64() {
        // The low half is read in a statement of its own, since C++ does not fix which operand of
        // | is evaluated first.
        uint64_t low = U32();
        return low | static_cast<uint64_t>(U32()) << 32;
    }
    std::string Text(size_t limit) {
        uint32_t size = U32();
        // pos never passes in.size(), so the subtraction cannot wrap. Both bounds are tested
        // before the copy, so a huge claimed length allocates nothing.
        if (!ok || size > limit || size > in.size() - pos) {
            Fail();
            return {};
        }
        std::string s(in.substr(pos, size));
        pos += size;
        return s;
    }
    // Bytes left over after the last field also make the frame invalid.
    bool Done() const { return ok && pos == in.size(); }

  private:
    uint8_t Fail() {
        ok = false;
        return 0;
    }
    std::string_view in;
    size_t pos = 0;
    bool ok = true;
};

} // namespace

std::string EncodeCall(const CallFrame& call) {
    Writer w;
    w.U8(static_cast<uint8_t>(call.op));
    w.U32(call.conv);
    w.U32(call.pid);
    w.U64(call.start);
    // Only the fields the operation uses are written; the others come back as their defaults.
    // Lengths are not checked here, so an item over kMaxItem encodes but is refused by DecodeCall.
    switch (call.op) {
    case Op::Connect:
        w.Text(call.service);
        w.Text(call.topic);
        break;
    case Op::Request:
        w.U32(call.format);
        w.Text(call.item);
        break;
    case Op::Poke:
        w.U32(call.format);
        w.Text(call.item);
        w.Text(call.data);
        break;
    case Op::Execute:
        w.Text(call.data);
        break;
    case Op::Disconnect:
        break;
    }
    // A member is not moved implicitly on return; without std::move the string would be copied.
    return std::move(w.out);
}

std::optional<CallFrame> DecodeCall(std::string_view bytes) {
    Reader r(bytes);
    CallFrame call;
    uint8_t op = r.U8();
    // Tested before the cast, so the switch below meets only the five known operations. Empty
    // input reads as 0, below Connect, and ends here.
    if (op < static_cast<uint8_t>(Op::Connect) || op > static_cast<uint8_t>(Op::Disconnect))
        return std::nullopt;
    call.op = static_cast<Op>(op);
    call.conv = r.U32();
    call.pid = r.U32();
    call.start = r.U64();
    switch (call.op) {
    case Op::Connect:
        call.service = r.Text(kMaxName);
        call.topic = r.Text(kMaxName);
        break;
    case Op::Request:
        call.format = r.U32();
        call.item = r.Text(kMaxItem);
        break;
    case Op::Poke:
        call.format = r.U32();
        call.item = r.Text(kMaxItem);
        call.data = r.Text(kDdeMaxData);
        break;
    case Op::Execute:
        call.data = r.Text(kDdeMaxData);
        break;
    case Op::Disconnect:
        break;
    }
    if (!r.Done())
        return std::nullopt;
    return call;
}

std::string EncodeReply(const ReplyFrame& reply) {
    Writer w;
    w.U8(static_cast<uint8_t>(reply.status));
    w.U32(reply.ack);
    w.U32(reply.format);
    w.Text(reply.data);
    return std::move(w.out);
}

std::optional<ReplyFrame> DecodeReply(std::string_view bytes) {
    Reader r(bytes);
    ReplyFrame reply;
    uint8_t status = r.U8();
    // Ok is 0, so empty input passes this test and is refused by Done instead.
    if (status > static_cast<uint8_t>(Status::Refused))
        return std::nullopt;
    reply.status = static_cast<Status>(status);
    reply.ack = r.U32();
    reply.format = r.U32();
    reply.data = r.Text(kDdeMaxData);
    if (!r.Done())
        return std::nullopt;
    return reply;
}

std::string ServiceEndpoint(std::string_view service) {
    static const char kHex[] = "0123456789abcdef";
    // Each byte becomes two digits, so the longest name gives 4 + 2 * 30 = 64 characters.
    if (service.empty() || service.size() > 30)
        return {};
    std::string endpoint = "dde-";
    for (char c : service) {
        // Folding case first gives "AB" and "ab" the same endpoint, "dde-6162". The unsigned type
        // keeps bytes above 127 from becoming negative indexes into kHex.
        unsigned char u = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        endpoint += kHex[u >> 4];
        endpoint += kHex[u & 15];
    }
    return endpoint;
}

} // namespace platform::dde
