/*
 * Runs a Python web server as a child process and learns its port from the first line the child
 * prints. Start spawns the child with a pipe as its standard output, ReadPort waits for the line,
 * and Stop ends the child and collects it. They share pid, where -1 means no child, and port,
 * which BaseUrl can use only after a successful Start.
 */
#include "tools/demo/site_server.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// How long the server may take to start and say its port.
constexpr int kStartTimeoutMs = 10000;

} // namespace

CSiteServer::~CSiteServer() {
    Stop();
}

bool CSiteServer::Start(const std::string& serverScript, const std::string& siteDir,
                        const std::vector<std::string>& extra) {
    Stop();
    if (access(serverScript.c_str(), R_OK) != 0)
        return Fail("cannot read the server program " + serverScript + ": " + std::strerror(errno));
    int out[2];
    if (pipe(out) != 0)
        return Fail(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<std::string> args = {"python3", serverScript, "--files", siteDir};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the spawn call
    // returns.
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end open, a child that died early would not show as end
    // of file in ReadPort.
    close(out[1]);
    if (spawned != 0) {
        pid = -1;
        close(out[0]);
        return Fail(std::string("cannot start python3: ") + std::strerror(spawned));
    }
    bool ok = ReadPort(out[0]);
    close(out[0]);
    if (!ok)
        Stop();
    return ok;
}

bool CSiteServer::ReadPort(int fd) {
    std::string line;
    // The line may come in pieces, such as "80" and then "80\n". The timeout applies to each wait,
    // not to the whole line.
    while (line.find('\n') == std::string::npos) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, kStartTimeoutMs) <= 0)
            return Fail("the web server did not say its port in time");
        char buffer[64];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return Fail("the web server ended before it said its port");
        line.append(buffer, static_cast<size_t>(got));
    }
    // Text that is not a number gives 0, which the range check rejects.
    port = std::atoi(line.c_str());
    if (port <= 0 || port > 65535)
        return Fail("the web server said no port: " + line);
    return true;
}

void CSiteServer::Stop() {
    // This also keeps kill from getting 0 or -1, which would signal whole sets of processes.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    port = 0;
}

std::string CSiteServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port);
}

bool CSiteServer::Fail(const std::string& text) {
    error = text;
    return false;
}
