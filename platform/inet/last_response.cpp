/*
 * Each thread sets, clears and reads its own reply, so no lock is needed; before any Set(), Get()
 * gives error 0 and still returns true.
 */
#include "platform/inet/last_response.h"

namespace platform {
namespace {

struct Reply {
    DWORD error = 0;
    std::string text;
};

thread_local Reply lastReply;

} // namespace

void LastResponse::Set(DWORD error, const std::string& text) {
    lastReply.error = error;
    lastReply.text = text;
}

void LastResponse::Clear() {
    lastReply = Reply{};
}

bool LastResponse::Get(DWORD& error, std::string& text) {
    error = lastReply.error;
    text = lastReply.text;
    return true;
}

} // namespace platform
