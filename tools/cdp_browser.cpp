/*
 * Starts a Chromium and drives it with the DevTools protocol over two pipes, as JSON messages that
 * each end in a zero byte. Launch sets up the pipes and the process; Call writes one command under
 * a new id and reads messages until the answer with that id arrives, dropping events on the way.
 * Evaluate is a Call that returns the value of a script expression as text. Bytes read beyond one
 * message stay in `pending` for the next read. Close, which the destructor also runs, shuts the
 * pipes and ends the process group.
 */
#include "tools/cdp_browser.h"

#include "tools/browser_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tw::cdp {

std::string CdpBrowser::FindChromium() {
    for (const char* path : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"}) {
        if (::access(path, X_OK) == 0)
            return path;
    }
    return {};
}

CdpBrowser::~CdpBrowser() {
    Close();
}

bool CdpBrowser::Launch(const std::string& program, const std::vector<std::string>& args) {
    int commands[2];
    int answers[2];
    // Close-on-exec keeps the original pipe ends out of the browser; the copies made by dup2 below
    // do not carry the flag and stay open there.
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With its debugging pipe Chromium reads commands from descriptor 3 and writes answers to 4.
    posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 4);
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, 1);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child leader of a new group whose id is its own pid, which is what
    // StopBrowserGroup signals as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // posix_spawn wants non-const pointers but does not change the strings. They point into
    // program and args, which outlive the call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(devNull);
    ::close(commands[0]);
    ::close(answers[1]);
    // The child's ends are closed on this side, so reading reports end of file once no browser
    // process holds the answer pipe.
    toBrowser = commands[1];
    fromBrowser = answers[0];
    if (rc != 0) {
        // After a failed spawn the pid has no defined value; -1 keeps Close from signalling a
        // stranger. The pipes stay stored for Close to shut.
        pid = -1;
        error = "cannot start " + program;
        return false;
    }
    return true;
}

void CdpBrowser::Close() {
    if (toBrowser >= 0)
        ::close(toBrowser);
    if (fromBrowser >= 0)
        ::close(fromBrowser);
    // Marks both ends as closed, so a second Close, such as the destructor's, does not close
    // descriptors that have since been reused.
    toBrowser = fromBrowser = -1;
    // The browser's own helper processes are in its group.
    StopBrowserGroup(pid);
}

bool CdpBrowser::ReadMessage(std::string& message, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // One read can bring several messages or part of one. With "A\0B" pending, A is returned
        // and B waits for its end. Looking here before the clock returns a message already
        // received even when no time is left.
        size_t end = pending.find('\0');
        if (end != std::string::npos) {
            message = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0)
            return false;
        pollfd entry{fromBrowser, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the deadline decides.
        if (::poll(&entry, 1, left) <= 0)
            continue;
        char chunk[65536];
        ssize_t got = ::read(fromBrowser, chunk, sizeof chunk);
        // End of file or a read error: no further message can be completed.
        if (got <= 0)
            return false;
        pending.append(chunk, static_cast<size_t>(got));
    }
}

bool CdpBrowser::Call(const std::string& method, const CJsonValue& params, CJsonValue& result,
                      const std::string& session, int ms) {
    const int id = nextId++;
    CJsonValue command = CJsonValue::Object();
    command.Set("id", CJsonValue::Number(id))
        .Set("method", CJsonValue::String(method))
        .Set("params", params.IsObject() ? params : CJsonValue::Object());
    if (!session.empty())
        command.Set("sessionId", CJsonValue::String(session));
    std::string text = command.Serialize();
    text += '\0';
    // The terminating zero byte is part of the text and its size. A partial write counts as
    // failure, since the browser would have only half a command.
    if (::write(toBrowser, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        error = method + ": the browser is gone";
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string message;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!ReadMessage(message, ms))
            break;
        CJsonValue answer;
        int64_t answerId = 0;
        if (!answer.Parse(message) || !answer.GetInteger("id", answerId) || answerId != id)
            continue; // an event, or the answer of something given up on
        if (const CJsonValue* failure = answer.Find("error")) {
            error = method + ": " + failure->Serialize();
            return false;
        }
        const CJsonValue* found = answer.Find("result");
        // An answer without a result gives an empty object, so callers can search it without a
        // check.
        result = found ? *found : CJsonValue::Object();
        return true;
    }
    error = method + ": no answer";
    return false;
}

std::string CdpBrowser::Evaluate(const std::string& session, const std::string& expression) {
    CJsonValue result;
    // returnByValue asks for the value itself as JSON; without it an object would come back only
    // as a remote reference.
    if (!Call("Runtime.evaluate",
              JsonObject({{"expression", CJsonValue::String(expression)},
                          {"returnByValue", CJsonValue::Bool(true)}}),
              result, session))
        return {};
    const CJsonValue* value = result.Find("result");
    if (!value)
        return {};
    const CJsonValue* inner = value->Find("value");
    if (!inner)
        return {};
    // A string is returned bare, without JSON quotes, and other values as JSON: 42 becomes "42".
    // An empty return can therefore mean an empty string, a failed call or a result without a
    // value, such as undefined.
    return inner->GetType() == CJsonValue::Type::String ? inner->text : inner->Serialize();
}

// An empty list gives an empty object, not null.
CJsonValue JsonObject(std::initializer_list<std::pair<const char*, CJsonValue>> members) {
    CJsonValue object = CJsonValue::Object();
    for (const auto& [name, value] : members)
        object.Set(name, value);
    return object;
}

} // namespace tw::cdp
