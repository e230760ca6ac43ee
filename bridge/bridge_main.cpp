// tarnwick-bridge: the native-messaging host that the browser starts for the Tarnwick
// extension. It talks to the browser on its standard input and output and to the running
// program over the local link of this user.
#include "bridge/bridge_host.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::string caller = CBridgeHost::CallerFromArguments(args);
    if (caller.empty()) {
        std::fprintf(stderr, "tarnwick-bridge: started by an extension it was not installed for\n");
        return 1;
    }
    // A browser that closes the pipe ends the host through the failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    CBridgeHost host;
    return host.Run(STDIN_FILENO, STDOUT_FILENO, caller);
}
