#include "tools/twdl_commands.h"

#include "app/options.h"
#include "download/task/dm_file_name.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "platform/base/clock.h"
#include "platform/inet/url/url.h"
#include "platform/kernel/file.h"
#include "platform/kernel/thread.h"
#include "tools/twdl_progress.h"

#include <atomic>
#include <map>
#include <ostream>

namespace twdl {
namespace {

std::atomic<bool> stopRequested{false};

/// The scheduling and drawing round; the loop looks more often whether the work is done,
/// so that a finished download does not wait out a round.
constexpr uint32_t kRoundMs = 300;
constexpr platform::DWORD kPollMs = 20;
/// Without a terminal, a progress line is written this often.
constexpr uint32_t kPlainProgressMs = 5000;

const std::string kManagerKey = std::string(kSettingsRoot) + "Download Manager";

bool LoadOptions(std::ostream& err) {
    COptions& options = TheOptions();
    options.SetLocation(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main");
    options.SetDefaults();
    if (!options.Load()) {
        err << "twdl: the settings cannot be read: " << options.GetError() << "\n";
        return false;
    }
    options.Validate();
    return true;
}

std::string AbsoluteDirectory(const std::string& dir) {
    if (!dir.empty() && dir[0] == '/')
        return dir;
    return platform::CurrentDirectory() + "/" + dir;
}

/// What the run loop remembers of each task between rounds.
struct Seen {
    int32_t status = -1;
    CSpeedMeter meter;
};

} // namespace

void RequestStop() {
    stopRequested = true;
}

int CTwdlCommands::Usage() {
    err << "usage: twdl add URL [DIR]   add a download (DIR: where the file goes)\n"
           "       twdl run             download until no task waits or runs\n"
           "       twdl list            show the tasks\n";
    return 2;
}

int CTwdlCommands::Run(const std::vector<std::string>& args) {
    if (args.empty())
        return Usage();
    if (!LoadOptions(err))
        return 2;
    if (args[0] == "add" && (args.size() == 2 || args.size() == 3))
        return Add(args);
    if (args[0] == "run" && args.size() == 1)
        return RunQueue();
    if (args[0] == "list" && args.size() == 1)
        return List();
    return Usage();
}

bool CTwdlCommands::Open(CDownloadMgr& manager) {
    if (!manager.Init(0, kManagerKey)) {
        err << "twdl: the task list cannot be read: " << manager.GetError() << "\n";
        return false;
    }
    for (const std::string& problem : manager.GetLoadProblems())
        err << "twdl: skipped a damaged task record: " << problem << "\n";
    return true;
}

int CTwdlCommands::Add(const std::vector<std::string>& args) {
    const std::string& url = args[1];
    platform::UrlComponents parts;
    if (!platform::CrackUrl(url, parts) || (parts.scheme != platform::INTERNET_SCHEME_HTTP &&
                                            parts.scheme != platform::INTERNET_SCHEME_HTTPS &&
                                            parts.scheme != platform::INTERNET_SCHEME_FTP)) {
        err << "twdl: not an HTTP, HTTPS or FTP URL: " << url << "\n";
        return 2;
    }
    CDownloadMgr manager;
    if (!Open(manager))
        return 2;
    if (manager.IsUrlQueued(0, url)) {
        err << "twdl: already queued: " << url << "\n";
        return 1;
    }
    const std::string dir =
        AbsoluteDirectory(args.size() == 3 ? args[2] : TheOptions().dmDownloadDirectory);
    if (!platform::CreateDirectories(dir)) {
        err << "twdl: cannot create the directory " << dir << "\n";
        return 2;
    }
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = url;
    if (!parts.userName.empty()) {
        // A login in the URL goes to the task's login fields, where the password is kept
        // protected, and not into the stored URL.
        info.User = parts.userName;
        info.Password = parts.password;
        info.Anonymous = false;
        parts.userName.clear();
        parts.password.clear();
        platform::CreateUrl(parts, info.URL);
    }
    info.LocalDir = dir;
    info.LocalFile = MakeSafeFileName(FileNameOfUrl(url), "download.dat");
    const int32_t id = manager.AddTask(info);
    if (id < 0 || !manager.SaveLastId()) {
        err << "twdl: the task cannot be stored: " << manager.GetError() << "\n";
        return 2;
    }
    out << "Task " << id << " added: " << info.URL << " -> " << dir << "/" << info.LocalFile
        << "\n";
    return 0;
}

int CTwdlCommands::List() {
    CDownloadMgr manager;
    if (!Open(manager))
        return 2;
    for (int i = 0; i < manager.Count(); ++i) {
        auto task = manager.GetTask(i);
        out << task->GetId() << "\t" << dm::StatusText(task->GetStatus()) << "\t"
            << task->GetLocalSize() << "/" << task->GetRemoteSize() << "\t" << task->GetUrl()
            << "\t" << task->GetResultPath() << "\n";
    }
    return 0;
}

int CTwdlCommands::RunQueue() {
    CDownloadMgr manager;
    if (!Open(manager))
        return 2;
    std::map<int32_t, Seen> seen;
    bool failed = false;
    int drawn = 0;
    uint32_t lastPlain = platform::TickCount();
    while (!stopRequested && manager.HasPendingWork()) {
        manager.Schedule();
        std::vector<std::string> lines;
        for (int i = 0; i < manager.Count(); ++i) {
            auto task = manager.GetTask(i);
            Seen& state = seen[task->GetId()];
            const int32_t status = task->GetStatus();
            if (status != state.status && state.status != -1) {
                std::string event =
                    "Task " + std::to_string(task->GetId()) + ": " + dm::StatusText(status);
                if (status == dm::kCompleted)
                    event += " -> " + task->GetResultPath();
                else if (status == dm::kError ||
                         (state.status == dm::kRunning && status == dm::kWaiting))
                    event += " (" + task->GetLastErrorText() + ")";
                failed = failed || status == dm::kError;
                if (terminal && drawn > 0)
                    out << "\033[" << drawn << "A\033[J";
                drawn = 0;
                out << event << "\n";
            }
            state.status = status;
            if (status != dm::kRunning)
                continue;
            const auto done = static_cast<uint64_t>(task->GetLocalSize());
            state.meter.Add(platform::TickCount(), done);
            lines.push_back(ProgressLine(std::to_string(task->GetId()) + " " + task->GetLocalFile(),
                                         done, static_cast<uint64_t>(task->GetRemoteSize()),
                                         state.meter.BytesPerSecond()));
        }
        if (terminal) {
            if (drawn > 0)
                out << "\033[" << drawn << "A";
            for (const std::string& line : lines)
                out << "\r\033[K" << line << "\n";
            out << "\033[J";
            drawn = static_cast<int>(lines.size());
        } else if (platform::TickCount() - lastPlain >= kPlainProgressMs) {
            lastPlain = platform::TickCount();
            for (const std::string& line : lines)
                out << line << "\n";
        }
        out.flush();
        const uint32_t roundStart = platform::TickCount();
        while (!stopRequested && platform::TickCount() - roundStart < kRoundMs &&
               manager.HasPendingWork())
            platform::Sleep(kPollMs);
    }
    manager.Shutdown();
    manager.SaveLastId();
    for (int i = 0; i < manager.Count(); ++i) {
        auto task = manager.GetTask(i);
        const int32_t before = seen[task->GetId()].status;
        if (task->GetStatus() != before && before != -1)
            out << "Task " << task->GetId() << ": " << dm::StatusText(task->GetStatus()) << "\n";
        failed = failed || (before != -1 && task->GetStatus() == dm::kError);
    }
    if (stopRequested) {
        out << "Stopped; the tasks resume with the next run.\n";
        return 130;
    }
    return failed ? 1 : 0;
}

} // namespace twdl
