#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tw::test {

/// The browser stand-in run as a process of its own, its script fed line by line through
/// standard input and its page reports read from standard output. While a test waits for a
/// report, the calling thread keeps dispatching its messages (the tracker's 3027s and the
/// calls of the other process).
class IexploreProcess {
  public:
    ~IexploreProcess(); ///< kills the process when it still runs

    bool Start(const std::vector<std::string>& arguments);
    bool Send(const std::string& line);
    /// The next report line starting with `prefix`; false after `realMs` or at the end.
    bool WaitForLine(const std::string& prefix, std::string& line, unsigned realMs = 20000);
    void Kill();
    /// Closes standard input and waits for the exit; the exit status, -1 when killed.
    int Finish();
    pid_t Pid() const { return pid; }

  private:
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;
};

/// Runs iexplore with the arguments to its end; its exit status.
int RunIexplore(const std::vector<std::string>& arguments);

} // namespace tw::test
