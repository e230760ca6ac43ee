#pragma once

#include <sys/types.h>

/// Ends a browser started in a process group of its own (its helper processes are in that
/// group): SIGTERM to the group, then SIGKILL when it has not ended within five seconds.
/// Sets `pid` to -1; nothing when it is not above 0.
void StopBrowserGroup(pid_t& pid);
