/*
 * Runs a child process and talks to it over two pipes, one line per message. Start creates the
 * pipes, Send writes to the child's standard input, and WaitForLine reads its standard output
 * while dispatching this thread's messages. Finish or Kill ends the child and closes the pipes.
 * RunIexplore uses no pipes and simply blocks until the exit.
 */
#include "peers/ie/iexplore_process.h"

#include "platform/window/window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace {

bool Spawn(const std::string& program, const std::vector<std::string>& arguments, int stdinFd,
           int stdoutFd, pid_t& pid) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of `all`, so `all` must be complete before this loop and
    // live until posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    // posix_spawn returns the error itself instead of setting errno, and takes argv[0] as a path
    // without searching PATH.
    int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0;
}

} // namespace

CIexploreProcess::~CIexploreProcess() {
    Kill();
}

bool CIexploreProcess::Start(const std::string& program,
                             const std::vector<std::string>& arguments) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    bool started = Spawn(program, arguments, in[0], out[1], pid);
    // The parent must drop the child's ends: while it held out[1], read() on the output would not
    // report the end after the child exits.
    close(in[0]);
    close(out[1]);
    input = in[1];
    output = out[0];
    // Process-wide: a write to a child that has gone now fails in Send instead of ending this
    // process.
    signal(SIGPIPE, SIG_IGN);
    return started;
}

bool CIexploreProcess::Send(const std::string& line) {
    std::string text = line + "\n";
    return input >= 0 &&
           write(input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool CIexploreProcess::WaitForLine(const std::string& prefix, std::string& line, unsigned realMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Lines without the prefix are consumed and lost, so reports must be awaited in the order
        // they arrive. An unfinished last line stays in `pending` for the next read or call.
        for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
            line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (line.rfind(prefix, 0) == 0)
                return true;
        }
        platform::PumpMessages();
        // The short 5 ms wait returns control to PumpMessages even when the child is silent.
        pollfd ready{output, POLLIN, 0};
        if (output < 0 || poll(&ready, 1, 5) <= 0)
            continue;
        char chunk[4096];
        ssize_t got = read(output, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        pending.append(chunk, static_cast<size_t>(got));
    }
    return false;
}

void CIexploreProcess::Kill() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    for (int* fd : {&input, &output}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

int CIexploreProcess::Finish() {
    if (input >= 0)
        close(input);
    input = -1;
    int status = -1;
    // The stand-in may still call back into this process while it closes its windows.
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
        platform::PumpMessages();
        usleep(2000);
    }
    // The child is already reaped, so clearing pid first leaves Kill nothing to do but close the
    // output pipe.
    pid = -1;
    Kill();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunIexplore(const std::string& program, const std::vector<std::string>& arguments) {
    pid_t pid = -1;
    int status = -1;
    if (!Spawn(program, arguments, -1, -1, pid) || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
