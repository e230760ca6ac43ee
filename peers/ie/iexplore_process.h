#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

/// The browser stand-in run as a process of its own by a test or the demo: its script fed
/// line by line through standard input, its page reports read from standard output. While
/// the caller waits for a report, its thread keeps dispatching its messages (the tracker's
/// 3027s and the calls of the other process).
class CIexploreProcess {
  public:
    ~CIexploreProcess(); ///< kills the process when it still runs

    /// Starts `program` (the iexplore executable) with the arguments.
    bool Start(const std::string& program, const std::vector<std::string>& arguments);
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
int RunIexplore(const std::string& program, const std::vector<std::string>& arguments);
