/*
 * Starts a headless Firefox on a given profile and drives it through a loopback socket. Launch
 * writes the settings, spawns the process, lets Connect wait for the port Firefox publishes, and
 * opens the session that script commands need. Call then sends one command at a time and takes
 * frames from ReadMessage until its own answer turns up; Execute, ExecuteInChrome and Quit are
 * built on it. The process id doubles as the process group id, which is how the browser's helpers
 * are ended with it.
 */
#include "tools/marionette_browser.h"

#include "tools/browser_process.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace tw::cdp {

namespace {

/// Settings of a browser that is driven: no first-run pages, no updates, no telemetry, the
/// remote protocol on a port of its choosing (written to the profile), unsigned add-ons.
const char* const kPrefs[] = {
    "user_pref(\"marionette.port\", 0);",
    "user_pref(\"xpinstall.signatures.required\", false);",
    "user_pref(\"extensions.autoDisableScopes\", 0);",
    "user_pref(\"browser.shell.checkDefaultBrowser\", false);",
    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");",
    "user_pref(\"startup.homepage_welcome_url\", \"about:blank\");",
    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);",
    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);",
    "user_pref(\"app.update.disabledForTesting\", true);",
    "user_pref(\"browser.tabs.warnOnClose\", false);",
    "user_pref(\"network.proxy.type\", 0);",
};

} // namespace

std::string MarionetteBrowser::FindFirefox() {
    // The first path that exists and may be executed wins, so the ESR build is preferred over a
    // plain firefox.
    for (const char* path :
         {"/usr/lib/firefox-esr/firefox-esr", "/usr/bin/firefox-esr", "/usr/bin/firefox"}) {
        if (::access(path, X_OK) == 0)
            return path;
    }
    return {};
}

MarionetteBrowser::~MarionetteBrowser() {
    Close();
}

bool MarionetteBrowser::Launch(const std::string& program, const std::string& profile,
                               const std::string& home, const std::vector<std::string>& extraArgs,
                               const std::vector<std::string>& extraPrefs) {
    {
        // The block closes the stream before the spawn, because Firefox reads user.js while
        // starting.
        std::ofstream prefs(profile + "/user.js");
        for (const char* line : kPrefs)
            prefs << line << "\n";
        // The caller's lines come last: when user.js sets a preference twice the later value
        // holds, so they can override kPrefs.
        for (const std::string& line : extraPrefs)
            prefs << line << "\n";
        if (!prefs) {
            error = "cannot write the profile's settings";
            return false;
        }
    }
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        // The inherited HOME is dropped, not just followed by a second one, since a lookup
        // commonly stops at the first match.
        if (std::strncmp(*entry, "HOME=", 5) != 0)
            env.emplace_back(*entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("MOZ_HEADLESS=1");
    // These pointers lead into the strings of env, which must not grow or change until the spawn
    // is done. The same goes for args and argv below.
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program,     "--headless", "--marionette", "--no-remote",
                                     "--profile", profile};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back("about:blank");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made in the child do not inherit close-on-exec, so its output and error
    // streams stay open while the original descriptor closes at exec.
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, 1);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own process id; Quit relies on that when
    // it signals the group.
    posix_spawnattr_setpgroup(&attributes, 0);
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(devNull);
    // posix_spawn returns its error code and may leave pid undefined on failure, so pid is reset
    // before Close can act on it.
    if (rc != 0) {
        pid = -1;
        error = "cannot start " + program;
        return false;
    }
    if (!Connect(profile))
        return false;
    CJsonValue result;
    return Call("WebDriver:NewSession", CJsonValue::Object(), result);
}

bool MarionetteBrowser::Connect(const std::string& profile) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream portFile(profile + "/MarionetteActivePort");
        int port = 0;
        // Until Firefox has written its port the file is missing or empty and the read fails.
        // That, like a refused connection, leads to another try 100 ms later, for up to 30
        // seconds.
        if (portFile >> port && port > 0) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                std::string hello;
                // The greeting is consumed here so that Call starts with the answers. The comma
                // expression sets the error and yields false when none comes within 10 seconds.
                return ReadMessage(hello, 10000) || (error = "no greeting from Firefox", false);
            }
            ::close(fd);
            fd = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    error = "Firefox did not open its remote protocol";
    return false;
}

void MarionetteBrowser::Close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    // The browser's own helper processes are in its group.
    StopBrowserGroup(pid);
}

// Takes one "LENGTH:JSON" frame out of pending, reading more from the socket while it is
// incomplete. With "5:[1,2]7:[" pending, the message is "[1,2]" and "7:[" stays for the next call,
// which reads on until 7 bytes follow the colon.
bool MarionetteBrowser::ReadMessage(std::string& message, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        size_t colon = pending.find(':');
        if (colon != std::string::npos) {
            size_t length = std::strtoul(pending.substr(0, colon).c_str(), nullptr, 10);
            if (pending.size() - colon - 1 >= length) {
                message = pending.substr(colon + 1, length);
                pending.erase(0, colon + 1 + length);
                return true;
            }
        }
        // The rest of the time is worked out anew each round, so data that trickles in does not
        // extend the deadline.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, left) <= 0)
            continue;
        char chunk[65536];
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        // Zero means Firefox closed the connection; waiting longer would bring nothing.
        if (got <= 0)
            return false;
        pending.append(chunk, static_cast<size_t>(got));
    }
}

bool MarionetteBrowser::Call(const std::string& name, const CJsonValue& params, CJsonValue& result,
                             int ms) {
    const int id = nextId++;
    CJsonValue command = CJsonValue::Array();
    command.Append(CJsonValue::Number(0));
    command.Append(CJsonValue::Number(id));
    command.Append(CJsonValue::String(name));
    command.Append(params.IsObject() ? params : CJsonValue::Object());
    std::string text = command.Serialize();
    text = std::to_string(text.size()) + ":" + text;
    // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE that would
    // end this process. A partly sent command counts as a failure too.
    if (fd < 0 ||
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        error = name + ": Firefox is gone";
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string message;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!ReadMessage(message, ms))
            break;
        CJsonValue answer;
        // An answer to an earlier call that timed out may still arrive; its id differs, so it is
        // skipped and not taken for this one's.
        if (!answer.Parse(message) || !answer.IsArray() || answer.items.size() != 4 ||
            answer.items[1].number != id)
            continue;
        // The third element is null on success. Otherwise it goes into the error text as JSON, and
        // the caller's result is left alone.
        if (answer.items[2].GetType() != CJsonValue::Type::Null) {
            error = name + ": " + answer.items[2].Serialize();
            return false;
        }
        result = answer.items[3];
        return true;
    }
    error = name + ": no answer";
    return false;
}

bool MarionetteBrowser::Quit(int ms) {
    CJsonValue params = CJsonValue::Object();
    CJsonValue flags = CJsonValue::Array();
    flags.Append(CJsonValue::String("eAttemptQuit"));
    params.Set("flags", flags);
    CJsonValue result;
    // pid becomes -1 once the browser is reaped, so the group id is kept for the signal to the
    // helpers.
    const pid_t group = pid;
    // The outcome is ignored, as the connection may drop before an answer comes; whether the
    // process has ended decides.
    Call("Marionette:Quit", params, result, ms);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Also true when no browser was ever started; the check on group then keeps kill from being
    // called.
    const bool ended = pid <= 0;
    // Helper processes that outlive the browser go with its group.
    if (ended && group > 0)
        ::kill(-group, SIGKILL);
    Close();
    return ended;
}

std::string MarionetteBrowser::ExecuteInChrome(const std::string& body) {
    CJsonValue context = CJsonValue::Object();
    context.Set("value", CJsonValue::String("chrome"));
    CJsonValue ignored;
    if (!Call("Marionette:SetContext", context, ignored))
        return {};
    const std::string value = Execute(body);
    // The context lasts for the session. Without switching back, later Execute calls would run in
    // the browser and not in the page; this happens even when the script failed.
    context.Set("value", CJsonValue::String("content"));
    Call("Marionette:SetContext", context, ignored);
    return value;
}

std::string MarionetteBrowser::Execute(const std::string& body) {
    CJsonValue params = CJsonValue::Object();
    params.Set("script", CJsonValue::String(body)).Set("args", CJsonValue::Array());
    CJsonValue result;
    if (!Call("WebDriver:ExecuteScript", params, result))
        return {};
    // A script that meets a page being replaced answers null.
    const CJsonValue* value = result.Find("value");
    if (!value || value->GetType() == CJsonValue::Type::Null)
        return {};
    // A string comes back bare and other values as JSON, so the text "true" and the boolean look
    // alike. An empty return can mean a failed call, null or an empty string.
    return value->GetType() == CJsonValue::Type::String ? value->text : value->Serialize();
}

} // namespace tw::cdp
