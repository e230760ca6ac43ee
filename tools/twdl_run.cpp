// `twdl run`: schedules the shared queue until no task waits or runs, here or in another
// process of the home, and shows what happens.
#include "tools/twdl_commands.h"

#include "app/options.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "platform/base/clock.h"
#include "platform/kernel/file.h"
#include "platform/kernel/thread.h"
#include "tools/twdl_progress.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace twdl {
namespace {

/// The loop schedules at least this often (to see other processes' work and draw progress);
/// a run of this process that ends wakes it sooner.
constexpr uint32_t kPollMs = 20;
/// How often the wait between passes looks whether a run of this process has ended.
constexpr platform::DWORD kEndCheckMs = 1;
/// The progress lines are drawn this often on a terminal.
constexpr uint32_t kDrawMs = 300;
/// Without a terminal, a progress line is written this often.
constexpr uint32_t kPlainProgressMs = 5000;
/// Highest -j and --per-server.
constexpr long kMaxParallel = 64;

/// What the run loop remembers of each task between rounds.
struct Seen {
    int32_t status = -1;
    bool toldSchedule = false;
    CSpeedMeter meter;
};

bool ParseParallel(const std::string& text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || number < 1 || number > kMaxParallel)
        return false;
    value = static_cast<int>(number);
    return true;
}

/// Waits until the next pass: kPollMs, or less when a run of this process ends first, so
/// that its successor starts at once (many small files must not wait a pass each).
void WaitForPass(CDownloadMgr& manager) {
    std::vector<std::shared_ptr<CDmTask>> running;
    for (int i = 0; i < manager.Count(); ++i) {
        auto task = manager.GetTask(i);
        if (task && task->IsWorkerRunning())
            running.push_back(std::move(task));
    }
    const uint32_t start = platform::TickCount();
    while (platform::TickCount() - start < kPollMs && !StopRequested()) {
        platform::Sleep(running.empty() ? kPollMs : kEndCheckMs);
        for (const auto& task : running) {
            if (!task->IsWorkerRunning())
                return;
        }
    }
}

/// The status change of a task as a line, or "" when there is nothing to tell.
std::string EventLine(CDmTask& task, Seen& state) {
    const int32_t status = task.GetStatus();
    std::string line;
    const std::string head = "Task " + std::to_string(task.GetId()) + ": ";
    if (status != state.status && state.status != -1) {
        line = head + dm::StatusText(status);
        if (status == dm::kCompleted)
            line += " -> " + task.GetResultPath();
        else if ((status == dm::kError ||
                  (state.status == dm::kRunning && status == dm::kWaiting)) &&
                 !task.GetLastErrorText().empty())
            line += " (" + task.GetLastErrorText() + ")"; // an interrupted run has no reason
        else if (RunsElsewhere(task))
            line += " in another process";
    }
    DmTaskInfo info;
    task.TakeSnapshot(info);
    if (status == dm::kWaiting && info.RunMode == dm::kScheduled &&
        info.TimeToRun > platform::Now() && !state.toldSchedule) {
        state.toldSchedule = true;
        if (!line.empty())
            line += "\n";
        line += head + "scheduled, starts " + LocalTimeText(info.TimeToRun);
    }
    state.status = status;
    return line;
}

} // namespace

int CTwdlCommands::RunQueue(const std::vector<std::string>& args) {
    COptions& options = TheOptions();
    for (size_t i = 1; i < args.size(); ++i) {
        const bool jobs = args[i] == "-j" || args[i] == "--max-tasks";
        if ((!jobs && args[i] != "--per-server") || i + 1 >= args.size())
            return BadInput("usage: twdl run [-j N] [--per-server N]");
        int value = 0;
        if (!ParseParallel(args[++i], value))
            return BadInput("not a number of tasks (1 to 64): " + args[i]);
        (jobs ? options.dmMaxTasks : options.dmMaxTasksPerServer) = value;
    }
    CDownloadMgr manager;
    if (!Open(manager))
        return kExitStoreFailed;
    std::map<int32_t, Seen> seen;
    for (int i = 0; i < manager.Count(); ++i) {
        auto task = manager.GetTask(i);
        seen[task->GetId()].status = task->GetStatus();
    }
    bool failed = false;
    int drawn = 0;
    uint32_t lastDraw = platform::TickCount() - kDrawMs;
    uint32_t lastPlain = platform::TickCount();
    auto report = [&] {
        for (int i = 0; i < manager.Count(); ++i) {
            auto task = manager.GetTask(i);
            if (!task)
                continue;
            const std::string event = EventLine(*task, seen[task->GetId()]);
            failed = failed || (!event.empty() && task->GetStatus() == dm::kError);
            if (event.empty())
                continue;
            if (terminal && drawn > 0)
                out << "\033[" << drawn << "A\033[J";
            drawn = 0;
            out << event << "\n";
        }
    };
    while (!StopRequested()) {
        manager.Schedule();
        manager.ReapWorkers();
        report();
        if (!manager.HasPendingWork())
            break;
        const uint32_t now = platform::TickCount();
        if (now - lastDraw >= kDrawMs) {
            lastDraw = now;
            std::vector<std::string> lines;
            for (int i = 0; i < manager.Count(); ++i) {
                auto task = manager.GetTask(i);
                if (!task || task->GetStatus() != dm::kRunning)
                    continue;
                const bool elsewhere = RunsElsewhere(*task);
                const uint64_t done = BytesDone(*task);
                Seen& state = seen[task->GetId()];
                state.meter.Add(now, done);
                std::string name = std::to_string(task->GetId()) + " " + task->GetLocalFile();
                if (elsewhere)
                    name += " (in another process)";
                lines.push_back(ProgressLine(name, done,
                                             static_cast<uint64_t>(task->GetRemoteSize()),
                                             state.meter.BytesPerSecond()));
            }
            if (terminal) {
                if (drawn > 0)
                    out << "\033[" << drawn << "A";
                for (const std::string& line : lines)
                    out << "\r\033[K" << line << "\n";
                out << "\033[J";
                drawn = static_cast<int>(lines.size());
            } else if (now - lastPlain >= kPlainProgressMs) {
                lastPlain = now;
                for (const std::string& line : lines)
                    out << line << "\n";
            }
        }
        out.flush();
        WaitForPass(manager);
    }
    manager.Shutdown();
    manager.SaveLastId();
    report();
    if (StopRequested()) {
        out << "Stopped; the tasks resume with the next run.\n";
        return kExitInterrupted;
    }
    return failed ? kExitTaskFailed : kExitOk;
}

} // namespace twdl
