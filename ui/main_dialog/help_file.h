#pragma once

#include <string>

/// The help page "tw3.1.html": in the "help" folder beside the program, or where an
/// installation puts it (../share/tarnwick/help from the program's folder). The first of
/// the two that exists; the first when neither does.
std::string HelpFilePath();
