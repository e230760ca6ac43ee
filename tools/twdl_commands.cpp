/*
 * Takes a command word to its handler and gives the handlers their shared means: opening the task
 * store, finding a task by number and wording sizes, times and states. Run answers help before
 * anything is read, then loads the settings; the store is opened later, by the handler that needs
 * it. Results go to `out` and complaints to `err`, and each step hands back an exit code that Run
 * returns. A stop request is a single flag that RequestStop sets and the run loop polls.
 */
#include "tools/twdl_commands.h"

#include "app/options.h"
#include "download/task/dm_file_name.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/inet/url/url.h"
#include "platform/kernel/file.h"
#include "platform/registry/registry.h"
#include "tools/twdl_add_options.h"
#include "tools/twdl_progress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>

namespace twdl {
namespace {

// Set from a signal handler, hence an atomic and no lock. Nothing sets it back to false, so a
// request holds until the process ends.
std::atomic<bool> stopRequested{false};


bool LoadOptions(std::ostream& err) {
    COptions& options = TheOptions();
    options.SetLocation(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main");
    // The defaults and all the settings in one transaction: read one by one, each would be a
    // transaction of its own, with its locks taken and dropped, which is most of what a
    // short command costs. Write access, as the first run creates the settings key; nothing
    // inside waits. twdl watches no line: the LAN adapters need not be looked at.
    platform::RegTransaction snapshot(platform::RegAccess::All);
    options.SetDefaults(COptions::LanProbe::kSkip);
    if (!options.Load()) {
        err << "twdl: the settings cannot be read: " << options.GetError() << "\n";
        return false;
    }
    snapshot.Commit();
    return true;
}

/// The state column of `list`: the status, with what a person needs to know about it.
std::string StateText(CDmTask& task, const DmTaskInfo& info) {
    // List cuts StatusText off the front of this result to get at the note, so notes may only be
    // appended, each after one space.
    std::string state = info.StatusText;
    // A start time already past gets no note: such a task is waiting for its turn, not for the
    // clock.
    if (info.Status == dm::kWaiting && info.RunMode == dm::kScheduled &&
        info.TimeToRun > platform::Now())
        state += " (starts " + LocalTimeText(info.TimeToRun) + ")";
    if (info.Status == dm::kError && !task.GetLastErrorText().empty())
        state += " (" + task.GetLastErrorText() + ")";
    return state;
}

} // namespace

const std::string& ManagerKey() {
    // Built on the first call and kept until the process ends, so callers may hold the reference.
    static const std::string key = std::string(kSettingsRoot) + "Download Manager";
    return key;
}

// With /home/me as the current directory, "files" gives "/home/me/files" and "" gives "/home/me/".
// The text is only joined: "." and ".." stay in it.
std::string AbsoluteDirectory(const std::string& dir) {
    if (!dir.empty() && dir[0] == '/')
        return dir;
    return platform::CurrentDirectory() + "/" + dir;
}

std::string LocalTimeText(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    // The format gives 16 characters for a four-digit year, so 32 leaves ample room for the
    // terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

void RequestStop() {
    stopRequested = true;
}

bool StopRequested() {
    return stopRequested;
}

// The status alone does not tell whose run it is. The claim and the worker are both asked about
// this process, and either one makes the run its own.
bool RunsElsewhere(CDmTask& task) {
    return task.GetStatus() == dm::kRunning && !task.IsClaimedHere() && !task.IsWorkerRunning();
}

uint64_t BytesDone(CDmTask& task) {
    // A negative size is raised to 0 before the cast; as an unsigned number, -1 would become an
    // enormous count.
    uint64_t done = static_cast<uint64_t>(std::max<int64_t>(task.GetLocalSize(), 0));
    // The record learns the count only when the run ends; its data file holds it now.
    if (RunsElsewhere(task) && !platform::GetFileSize(task.GetDataPath("dat"), done))
        done = 0;
    return done;
}

// 0 counts as unknown as well, so a task that has loaded nothing shows "-" and not "0 B".
std::string SizeText(int64_t bytes) {
    return bytes > 0 ? FormatBytes(static_cast<uint64_t>(bytes)) : "-";
}

int CTwdlCommands::Help(int exitCode) {
    // Help that was asked for is a result and can be piped; after a usage mistake it belongs with
    // the error message, leaving standard output empty.
    std::ostream& to = exitCode == kExitOk ? out : err;
    to << "usage: twdl COMMAND [ARGS]\n"
          "  add [OPTIONS] URL [DIR]  add a download (DIR: where the file goes)\n"
          "      -o, --output NAME    the file's name (default: from the URL; an existing\n"
          "                           file is never replaced: \"name_1.ext\" is used then)\n"
          "      --at 'YYYY-MM-DD HH:MM'  start no earlier than this local time\n"
          "      --retries N          failed runs retried before the task gives up\n"
          "      --user NAME          log in as NAME (password from TWDL_PASSWORD)\n"
          "      --zip                load only the ZIP archive's directory (see zip-list)\n"
          "      -i, --input-file FILE  add every URL of FILE, one a line (-: standard input)\n"
          "  run [-j N] [--per-server N]\n"
          "                           download until no task waits or runs (-j: tasks at\n"
          "                           once, --per-server: tasks at once on one server)\n"
          "  list                     show the tasks\n"
          "  stop N                   stop task N (wherever it runs)\n"
          "  resume N                 let a stopped or failed task N run again\n"
          "  remove N                 delete task N with its partial data and log\n"
          "  log N                    show task N's log\n"
          "  zip-list N               list the members of task N's ZIP archive\n"
          "  zip-get N MEMBER...      fetch only these members (then: twdl run)\n"
          "  help, --help             this text\n"
          "exit codes: 0 done, 1 a download failed, 2 bad usage or input, 3 the task store\n"
          "or a file could not be used, 130 interrupted\n";
    return exitCode;
}

// Returns the code so that a handler can report and leave in one statement; FindTask ignores it
// and returns null instead.
int CTwdlCommands::BadInput(const std::string& text) {
    err << "twdl: " << text << "\n";
    return kExitBadInput;
}

int CTwdlCommands::Run(const std::vector<std::string>& args) {
    if (args.empty())
        return Help(kExitBadInput);
    const std::string& command = args[0];
    if (command == "help" || command == "--help" || command == "-h")
        return Help(kExitOk);
    // Must come before the handlers: AddOne takes its default directory from these settings, and
    // RunQueue lays -j and --per-server over them.
    if (!LoadOptions(err))
        return kExitStoreFailed;
    if (command == "add")
        return Add(args);
    if (command == "run")
        return RunQueue(args);
    // From here on the argument count is checked along with the name, so a handler may index
    // args[1] without a test of its own. A wrong count falls through to the message at the end,
    // like an unknown name.
    if (command == "list" && args.size() == 1)
        return List();
    if (command == "stop" && args.size() == 2)
        return Stop(args);
    if (command == "resume" && args.size() == 2)
        return Resume(args);
    if (command == "remove" && args.size() == 2)
        return Remove(args);
    if (command == "log" && args.size() == 2)
        return ShowLog(args);
    if (command == "zip-list" && args.size() == 2)
        return ZipList(args);
    if (command == "zip-get" && args.size() >= 3)
        return ZipGet(args);
    err << "twdl: unknown command or wrong arguments: " << command << "\n";
    return Help(kExitBadInput);
}

// Only a failed Init stops the command. Damaged records are named on `err`, and the command goes
// on with the exit code unaffected.
bool CTwdlCommands::Open(CDownloadMgr& manager) {
    if (!manager.Init(0, ManagerKey())) {
        err << "twdl: the task list cannot be read: " << manager.GetError() << "\n";
        return false;
    }
    for (const std::string& problem : manager.GetLoadProblems())
        err << "twdl: skipped a damaged task record: " << problem << "\n";
    return true;
}

// A store that cannot be opened gives 3 and leaves `task` untouched; a malformed or unknown number
// gives 2 and a null `task`.
int CTwdlCommands::OpenTask(CDownloadMgr& manager, const std::string& number,
                            std::shared_ptr<CDmTask>& task) {
    if (!Open(manager))
        return kExitStoreFailed;
    task = FindTask(manager, number);
    return task ? kExitOk : kExitBadInput;
}

std::shared_ptr<CDmTask> CTwdlCommands::FindTask(CDownloadMgr& manager, const std::string& number) {
    char* end = nullptr;
    errno = 0;
    const long id = std::strtol(number.c_str(), &end, 10);
    // The upper bound guards the cast below: where long has 64 bits, 4294967297 would otherwise
    // narrow to 1 and pick the wrong task, which `remove` would then delete.
    if (number.empty() || *end != '\0' || errno != 0 || id <= 0 || id > INT32_MAX) {
        BadInput("not a task number: " + number);
        return nullptr;
    }
    auto task = manager.FindTask(static_cast<int32_t>(id));
    if (!task)
        BadInput("no task " + number + " (see twdl list)");
    return task;
}

int CTwdlCommands::List() {
    CDownloadMgr manager;
    if (!Open(manager))
        return kExitStoreFailed;
    if (manager.Count() == 0) {
        out << "No tasks.\n";
        return kExitOk;
    }
    out << "   ID  STATE                 DONE        SIZE        FILE / URL\n";
    for (int i = 0; i < manager.Count(); ++i) {
        auto task = manager.GetTask(i);
        DmTaskInfo info;
        // The row's number, status and URL come from this one copy, while the sizes and the path
        // are asked of the task itself.
        task->TakeSnapshot(info);
        char head[96];
        // The widths are minimums, so a longer status pushes the columns along; snprintf cuts the
        // row at 95 characters rather than overrun `head`.
        std::snprintf(head, sizeof head, "%5d  %-20s  %-10s  %-10s  ", info.Id,
                      dm::StatusText(info.Status),
                      SizeText(static_cast<int64_t>(BytesDone(*task))).c_str(),
                      SizeText(task->GetRemoteSize()).c_str());
        out << head << task->GetResultPath() << "\n";
        const std::string state = StateText(*task, info);
        out << "       " << info.URL;
        // The status already stands in the row above, so only the note is written here. If
        // StatusText were "Waiting", 7 characters, substr(8) would skip it and the space and leave
        // "(starts ...)".
        if (state != info.StatusText)
            out << "  " << state.substr(info.StatusText.size() + 1);
        out << "\n";
    }
    return kExitOk;
}

} // namespace twdl
