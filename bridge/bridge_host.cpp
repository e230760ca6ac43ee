/*
 * Relays between two sides from a single thread: browser bytes are framed, parsed, stamped with
 * the real caller and sent over the link, and each reply is scanned for commands to write back.
 * The program speaks only in replies, so a quiet browser makes the loop send poll frames to fetch
 * waiting commands. A failed exchange sets linkLost, which Run checks after each round to report
 * the status and stop.
 */
#include "bridge/bridge_host.h"

#include "bridge/bridge_message.h"
#include "bridge/json_value.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

using namespace bridge_limits;

std::string CBridgeHost::CallerFromArguments(const std::vector<std::string>& args) {
    const std::string chromium =
        std::string("chrome-extension://") + bridge_origin::kChromiumId + "/";
    // The match is exact, closing slash included, and args[0] is the program itself. Firefox's id
    // is looked for one place later, so {host, manifest path, "prefetch@tarnwick"} yields the
    // Gecko id.
    if (args.size() >= 2 && args[1] == chromium)
        return bridge_origin::kChromiumId;
    if (args.size() >= 3 && args[2] == bridge_origin::kGeckoId)
        return bridge_origin::kGeckoId;
    return {};
}

int CBridgeHost::Run(int input, int output, const std::string& callerId) {
    // Must be set before the first TellStatus, which writes to it.
    out = output;
    caller = callerId;
    if (!link.Connect(kBridgeEndpoint)) {
        TellStatus(false);
        return 0;
    }
    TellStatus(true);
    for (;;) {
        pollfd entry{input, POLLIN, 0};
        int ready = ::poll(&entry, 1, kPollMs);
        if (ready < 0 && errno != EINTR)
            return 1;
        // The kind of event is not examined: a closed pipe also wakes poll, and the read then
        // returns 0, which ends the loop.
        if (ready > 0) {
            if (!ReadInput(input))
                return 0;
        } else if (ready == 0 && !Exchange(PollFrame())) {
            linkLost = true;
        }
        if (linkLost) {
            TellStatus(false);
            return 0;
        }
    }
}

// False at the end of the input.
bool CBridgeHost::ReadInput(int input) {
    char chunk[65536];
    ssize_t got = ::read(input, chunk, sizeof chunk);
    // An interrupted or empty-handed read is not the end of the input; Run simply waits again.
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    if (got == 0)
        return false;
    framer.Feed(std::string_view(chunk, static_cast<size_t>(got)));
    std::string message;
    // One read can carry several messages or only part of one, so the framer is drained until it
    // has nothing complete. A lost link stops this early, as further messages could not be
    // delivered.
    for (;;) {
        CNativeFramer::Result result = framer.Next(message);
        if (result == CNativeFramer::Result::None)
            break;
        if (result == CNativeFramer::Result::Oversized)
            Drop("oversized");
        else
            HandleMessage(message);
        if (linkLost)
            break;
    }
    return true;
}

void CBridgeHost::HandleMessage(const std::string& text) {
    CBridgeMessage message;
    if (!message.Parse(text)) {
        Drop(message.GetError());
        return;
    }
    // Polls are made only by PollFrame, so one arriving from outside is refused.
    if (message.kind == CBridgeMessage::Kind::Poll) {
        Drop("poll from the browser");
        return;
    }
    if (message.kind == CBridgeMessage::Kind::Hello && message.ext != caller) {
        Drop("claims another extension");
        return;
    }
    // Whatever the extension wrote there, the program learns who really spoke.
    message.from = caller;
    // The frame is rebuilt from the parsed fields, so unknown members of the browser's object do
    // not travel on.
    std::string frame = message.Serialize();
    // Escapes can make the text longer than it came; the page is cut further until it fits.
    while (frame.size() > platform::kIpcMaxFrame && !message.html.empty()) {
        // Each round at least halves the page, 1000 bytes to 500 or slightly fewer, and reaches
        // empty at the latest from one byte, so the loop ends.
        CutUtf8(message.html, message.html.size() / 2);
        frame = message.Serialize();
    }
    if (frame.size() > platform::kIpcMaxFrame) {
        Drop("too large to forward");
        return;
    }
    if (!Exchange(frame))
        linkLost = true;
}

std::string CBridgeHost::PollFrame() const {
    CBridgeMessage poll;
    poll.kind = CBridgeMessage::Kind::Poll;
    poll.from = caller;
    return poll.Serialize();
}

bool CBridgeHost::Exchange(const std::string& frame) {
    std::string reply;
    // Strictly one reply for one frame; a reply that takes longer than kReplyWaitMs counts as a
    // lost link.
    if (!link.Send(frame) || !link.Receive(reply, kReplyWaitMs))
        return false;
    ForwardCommands(reply);
    return true;
}

void CBridgeHost::ForwardCommands(const std::string& reply) {
    CJsonValue commands;
    // A reply that is no array carries no commands, yet the exchange still counts as successful.
    if (!commands.Parse(reply) || !commands.IsArray())
        return;
    for (const CJsonValue& command : commands.items) {
        std::string type;
        if (!command.GetString("type", type))
            continue;
        std::string payload = command.Serialize();
        // Commands over the limit are skipped one by one, and the rest of the array still goes
        // out.
        if (payload.size() <= kMaxToBrowser)
            WriteToBrowser(payload);
    }
}

bool CBridgeHost::WriteToBrowser(const std::string& payload) {
    std::string frame = CNativeFramer::Encode(payload);
    size_t done = 0;
    while (done < frame.size()) {
        // A pipe may accept only part of the frame, so writing resumes at the first unsent byte.
        ssize_t wrote = ::write(out, frame.data() + done, frame.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

void CBridgeHost::Drop(const std::string& reason) {
    ++dropped;
    // The browser shows what the host writes to its error output in its own log.
    if (logged.insert(reason).second)
        std::fprintf(stderr, "tarnwick-bridge: dropped a message: %s\n", reason.c_str());
}

void CBridgeHost::TellStatus(bool running) {
    CJsonValue status = CJsonValue::Object();
    status.Set("type", CJsonValue::String("status")).Set("running", CJsonValue::Bool(running));
    WriteToBrowser(status.Serialize());
}
