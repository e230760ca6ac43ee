#include "platform/desktop/launcher.h"

#include "platform/base/error.h"

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {
namespace {

bool Fail(DWORD code, std::string& errorText) {
    SetLastError(code);
    errorText = ErrorText(code);
    return false;
}

// "http:", "mailto:", "file:" and the like: a letter, then letters, digits, "+", "-" or ".",
// then a colon. A single letter is not taken as a scheme.
bool HasUrlScheme(const std::string& target) {
    size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(target[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = target[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

int WaitForChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// What xdg-open's documented exit codes mean.
bool FailFromOpenerExit(int code, std::string& errorText) {
    switch (code) {
    case 0:
        return true;
    case 1:
        return Fail(ERROR_INVALID_PARAMETER, errorText);
    case 2:
        return Fail(ERROR_FILE_NOT_FOUND, errorText);
    case 3:
        SetLastError(ERROR_FILE_NOT_FOUND);
        errorText = "No application is associated with the specified file for this operation.";
        return false;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        errorText = "The program that opens this file or URL failed (exit code " +
                    std::to_string(code) + ").";
        return false;
    }
}

} // namespace

bool RunDetached(const std::vector<std::string>& argv, ChildWait wait, int& exitCode,
                 std::string& errorText) {
    if (argv.empty() || argv[0].empty())
        return Fail(ERROR_INVALID_PARAMETER, errorText);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // An argument with a zero byte would reach the program cut short.
        if (arg.find('\0') != std::string::npos)
            return Fail(ERROR_INVALID_PARAMETER, errorText);
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = 0;
    int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0)
        return Fail(ErrorFromErrno(err), errorText);
    if (wait == ChildWait::UntilEnd) {
        exitCode = WaitForChild(pid);
        return true;
    }
    // Reap the child when it ends so that it leaves no zombie behind.
    std::thread([pid] { WaitForChild(pid); }).detach();
    exitCode = 0;
    return true;
}

bool OpenWithDesktop(const std::string& target, std::string& errorText, ChildWait wait) {
    if (target.empty())
        return Fail(ERROR_INVALID_PARAMETER, errorText);
    std::string argument = target;
    if (!HasUrlScheme(target)) {
        struct stat info {};
        if (stat(target.c_str(), &info) != 0)
            return Fail(ErrorFromErrno(errno), errorText);
        // A file name that starts with "-" must not be read as an option of xdg-open.
        if (argument[0] == '-')
            argument = "./" + argument;
    }
    int exitCode = 0;
    if (!RunDetached({"xdg-open", argument}, wait, exitCode, errorText))
        return false;
    return FailFromOpenerExit(exitCode, errorText);
}

} // namespace platform
