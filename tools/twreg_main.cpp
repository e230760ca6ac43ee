// twreg: a command-line editor of the registry of the current TARNWICK_HOME.
#include "tools/twreg_commands.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    twreg::CTwregCommands commands(std::cin, std::cout, std::cerr);
    return commands.Run(std::move(args));
}
