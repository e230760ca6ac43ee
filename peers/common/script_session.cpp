/*
 * Runs a browsing script one line at a time. RunScript gathers bytes from a descriptor into lines,
 * and RunCommand splits each line into a command word and an argument; opening, navigating and
 * closing are left to the derived class. A word the base does not know is passed to RunOwnCommand.
 * Messages are pumped while the script is idle and after each command that is run, so the session
 * keeps answering. A bad command changes the exit status but does not stop the script.
 */
#include "peers/common/script_session.h"

#include "platform/base/text.h"
#include "platform/window/window.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

using namespace platform;

namespace {

// Bounds a line that has no newline yet. It is tested after each read, so the buffer can pass it
// by up to one chunk before RunScript gives up.
constexpr size_t kMaxLine = 64 * 1024;

} // namespace

CScriptSession::CScriptSession(const char* program, std::FILE* report)
    : report(report), program(program) {}

bool CScriptSession::Click(int n) {
    const std::vector<std::string>* links = CurrentLinks();
    // Zero has to be refused before the subtraction below: it would pass the size test and then
    // index far outside the list.
    if (!links || n < 1 || static_cast<size_t>(n) > links->size())
        return false;
    std::string target = (*links)[static_cast<size_t>(n) - 1]; // the page's links go
    return Navigate(target);
}

bool CScriptSession::ClickLinkTo(const std::string& url) {
    // The page's links carry no fragment: the one to the same document is the one clicked.
    const std::string document = url.substr(0, url.find('#'));
    const std::vector<std::string>* links = CurrentLinks();
    if (links) {
        for (const std::string& link : *links) {
            if (link == document) {
                std::string target = link; // the page's links go
                return Navigate(target);
            }
        }
    }
    std::fprintf(report, "nolink %s\n", url.c_str());
    std::fflush(report);
    return false;
}

void CScriptSession::Wait(uint32_t ms) {
    // The condition never holds, so only the timeout ends the pumping.
    PumpUntil([] { return false; }, ms);
}

void CScriptSession::CloseAll() {
    // Ends only because Close returns false once no window is left; an override must keep to that.
    while (Close()) {
    }
}

CScriptSession::Outcome CScriptSession::RunOwnCommand(const std::string&, const std::string&,
                                                      std::string&) {
    return Outcome::Unknown;
}

const char* CScriptSession::SourceName(bool ok, bool fromCache) {
    return !ok ? "failed" : fromCache ? "cache" : "network";
}

void CScriptSession::ReportPage(const std::string& url, bool ok, bool fromCache, uint32_t ms) {
    std::fprintf(report, "page %s %s %u ms\n", url.c_str(), SourceName(ok, fromCache), ms);
    std::fflush(report);
}

bool CScriptSession::RunCommand(const std::string& text, bool& quit, std::string& error) {
    std::istringstream line(text);
    std::string command, argument;
    line >> command;
    // The argument is the whole rest of the line, inner spaces included; with nothing after the
    // command it stays empty.
    std::getline(line >> std::ws, argument);
    if (command.empty() || command[0] == '#')
        return true;
    if (command == "open")
        return Open() || (error = "cannot open a window", false);
    if (command == "navigate" && !argument.empty()) {
        Navigate(argument); // a page that fails is reported and the session goes on
        return true;
    }
    if (command == "click" && !argument.empty() &&
        argument.find_first_not_of("0123456789") != std::string::npos)
        return ClickLinkTo(argument) || (error = "no link to " + argument + " on this page", false);
    // A bare "click" also arrives here; atoi turns its empty argument into 0, which Click refuses.
    if (command == "click")
        return Click(std::atoi(argument.c_str())) ||
               (error = "no link " + argument + " on this page", false);
    if (command == "wait") {
        Wait(static_cast<uint32_t>(std::strtoul(argument.c_str(), nullptr, 10)));
        return true;
    }
    if (command == "close")
        return Close() || (error = "no window to close", false);
    if (command == "quit") {
        quit = true;
        return true;
    }
    switch (RunOwnCommand(command, argument, error)) {
    case Outcome::Done:
        return true;
    case Outcome::Failed:
        return false;
    case Outcome::Unknown:
        break;
    }
    error = "unknown command: " + text;
    return false;
}

int CScriptSession::RunScript(int fd) {
    std::string pending;
    int status = 0;
    bool quit = false;
    bool atEnd = false;
    while (!quit) {
        size_t newline = pending.find('\n');
        if (newline == std::string::npos && !atEnd) {
            // Waiting for the next line, the browser still answers conversations and calls.
            pollfd input{fd, POLLIN, 0};
            // The 5 ms limit keeps a silent script from holding up the message pump below for
            // longer than that.
            if (poll(&input, 1, 5) > 0) {
                char chunk[4096];
                ssize_t got = read(fd, chunk, sizeof chunk);
                if (got <= 0)
                    atEnd = true;
                else
                    pending.append(chunk, static_cast<size_t>(got));
                if (pending.size() > kMaxLine && pending.find('\n') == std::string::npos)
                    return 2;
            }
            PumpMessages();
            continue;
        }
        // A last line without a newline still runs: for "open\nquit", "quit" is taken whole once
        // the input has ended, and the emptied buffer then stops the loop.
        if (newline == std::string::npos && pending.empty())
            break;
        std::string line = pending.substr(0, newline);
        pending.erase(0, newline == std::string::npos ? pending.size() : newline + 1);
        std::string error;
        if (!RunCommand(std::string(TrimSpaces(line)), quit, error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            // Later good commands do not reset this, so one bad command is enough for an exit
            // status of 2.
            status = 2;
        }
        PumpMessages();
    }
    return status;
}
