#pragma once

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class CDownloadMgr;
class CDmTask;

/// The download manager on a terminal. Uses the registry and data directory of the current
/// TARNWICK_HOME, so the tasks are the program's own; the program, other `twdl` and this one
/// share them (a task runs in one process at a time).
namespace twdl {

struct AddOptions;

/// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitTaskFailed = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitStoreFailed = 3;
inline constexpr int kExitInterrupted = 130;

class CTwdlCommands {
  public:
    CTwdlCommands(std::ostream& out, std::ostream& err, bool terminal)
        : out(out), err(err), terminal(terminal) {}

    int Run(const std::vector<std::string>& args);

  private:
    int Add(const std::vector<std::string>& args);
    int AddOne(CDownloadMgr& manager, const std::string& url, const AddOptions& options);
    int RunQueue(const std::vector<std::string>& args);
    int List();
    int Stop(const std::vector<std::string>& args);
    int Resume(const std::vector<std::string>& args);
    int Remove(const std::vector<std::string>& args);
    int ShowLog(const std::vector<std::string>& args);
    int ZipList(const std::vector<std::string>& args);
    int ZipGet(const std::vector<std::string>& args);
    int Help(int exitCode);
    int BadInput(const std::string& text);

    bool Open(CDownloadMgr& manager);
    /// The task named by the argument; none (with the message written) when there is none.
    std::shared_ptr<CDmTask> FindTask(CDownloadMgr& manager, const std::string& number);
    /// Opens the store and finds task `number`: kExitOk with `task` set, else the exit code
    /// (the reason already written).
    int OpenTask(CDownloadMgr& manager, const std::string& number, std::shared_ptr<CDmTask>& task);

    std::ostream& out;
    std::ostream& err;
    bool terminal;
};

/// Asks a running `run` to stop (from a signal handler).
void RequestStop();
bool StopRequested();

/// The registry path of the download manager's key.
const std::string& ManagerKey();
/// A directory given on the command line, made absolute against the current one.
std::string AbsoluteDirectory(const std::string& dir);
/// "2030-01-02 03:04" in local time.
std::string LocalTimeText(std::time_t time);

/// Whether the task runs in another process of the home.
bool RunsElsewhere(CDmTask& task);
/// The bytes the task holds; those of a run in another process are read from its data file.
uint64_t BytesDone(CDmTask& task);

/// "12.3 MB", "-" when unknown; used by `list`.
std::string SizeText(int64_t bytes);

} // namespace twdl
