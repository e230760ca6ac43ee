#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class CDownloadMgr;

/// The download manager on a terminal: `add URL [DIR]`, `run` until no task waits or runs,
/// `list`. Uses the registry and data directory of the current TARNWICK_HOME, so the tasks
/// are the program's own.
namespace twdl {

class CTwdlCommands {
  public:
    CTwdlCommands(std::ostream& out, std::ostream& err, bool terminal)
        : out(out), err(err), terminal(terminal) {}

    /// The exit code: 0 done, 1 a task failed, 2 bad usage or a broken store.
    int Run(const std::vector<std::string>& args);

  private:
    int Add(const std::vector<std::string>& args);
    int RunQueue();
    int List();
    bool Open(CDownloadMgr& manager);
    int Usage();

    std::ostream& out;
    std::ostream& err;
    bool terminal;
};

/// Asks a running `run` to stop (from a signal handler).
void RequestStop();

} // namespace twdl
