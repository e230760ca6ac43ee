// twdl: the download manager of the current TARNWICK_HOME on a terminal.
#include "tools/twdl_commands.h"

#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void OnSignal(int) {
    twdl::RequestStop();
}

} // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::vector<std::string> args(argv + 1, argv + argc);
    twdl::CTwdlCommands commands(std::cout, std::cerr, isatty(STDOUT_FILENO) != 0);
    return commands.Run(args);
}
