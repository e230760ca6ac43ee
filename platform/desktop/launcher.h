#pragma once

#include <string>
#include <vector>

// Starting programs without a shell: arguments reach the program exactly as given, so no
// text from outside can turn into a command.
namespace platform {

/// Whether the caller waits for the started program to end.
enum class ChildWait { Background, UntilEnd };

/// Starts argv[0] (looked up on PATH) with the arguments as they stand. The child is reaped
/// in the background, or waited for with ChildWait::UntilEnd (then `exitCode` is its exit
/// status, or 128 + the signal that ended it). False with the thread's last error and
/// `errorText` when it cannot be started.
bool RunDetached(const std::vector<std::string>& argv, ChildWait wait, int& exitCode,
                 std::string& errorText);

/// Opens a file or URL with the user's preferred program through `xdg-open`. A target
/// without a URL scheme is a file that must exist. With ChildWait::UntilEnd the exit status
/// of xdg-open is turned into an error text too.
bool OpenWithDesktop(const std::string& target, std::string& errorText,
                     ChildWait wait = ChildWait::Background);

} // namespace platform
