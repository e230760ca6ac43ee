// The commands of `twdl` that act on one task: stop, resume, remove, log and the ZIP
// member commands.
#include "tools/twdl_commands.h"

#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "download/zip/zip_file_info.h"
#include "platform/base/clock.h"
#include "platform/kernel/thread.h"

#include <fstream>
#include <ostream>
#include <sstream>

namespace twdl {
namespace {

/// How long a command waits for the process that runs the task to do what it was asked.
constexpr uint32_t kOwnerWaitMs = 10000;
constexpr platform::DWORD kOwnerPollMs = 50;

/// Writes one stored log line ("<type><time>\t<text>") as a person reads it: the time, then the
/// text, an error marked as one; a further line of an entry (empty time) is indented under it.
void PrintLogLine(std::ostream& out, const std::string& line) {
    const size_t tab = line.find('\t');
    if (line.empty() || (line[0] != 'I' && line[0] != 'E') || tab == std::string::npos) {
        out << line << '\n';
        return;
    }
    const std::string time = line.substr(1, tab - 1);
    const std::string text = line.substr(tab + 1);
    if (time.empty()) {
        out << "    " << text << '\n';
        return;
    }
    out << time << "  " << (line[0] == 'E' ? "error: " : "") << text << '\n';
}

/// Waits until `done` holds after a look at the store, or the wait is over.
template <typename Done> bool WaitForOwner(CDownloadMgr& manager, Done done) {
    const uint32_t start = platform::TickCount();
    while (platform::TickCount() - start < kOwnerWaitMs) {
        manager.SyncWithStore(true);
        if (done())
            return true;
        platform::Sleep(kOwnerPollMs);
    }
    return false;
}

std::string DosTime(uint32_t dateTime) {
    const unsigned date = dateTime >> 16, time = dateTime & 0xFFFF;
    char text[24];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", 1980 + (date >> 9),
                  (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63);
    return text;
}

} // namespace

int CTwdlCommands::Stop(const std::vector<std::string>& args) {
    CDownloadMgr manager;
    std::shared_ptr<CDmTask> task;
    if (const int code = OpenTask(manager, args[1], task); code != kExitOk)
        return code;
    const int32_t id = task->GetId();
    switch (manager.StopNow(id)) {
    case CDownloadMgr::Outcome::NotFound:
        return BadInput("no task " + args[1]);
    case CDownloadMgr::Outcome::Failed:
        err << "twdl: task " << id << " cannot be stopped: " << manager.GetError() << "\n";
        return kExitStoreFailed;
    case CDownloadMgr::Outcome::AskedOwner:
        if (!WaitForOwner(manager, [&] { return task->GetStatus() != dm::kRunning; })) {
            out << "Task " << id << ": the process that runs it was asked to stop it\n";
            return kExitOk;
        }
        break;
    case CDownloadMgr::Outcome::Done:
        break;
    }
    out << "Task " << id << ": " << dm::StatusText(task->GetStatus()) << "\n";
    return kExitOk;
}

int CTwdlCommands::Resume(const std::vector<std::string>& args) {
    CDownloadMgr manager;
    std::shared_ptr<CDmTask> task;
    if (const int code = OpenTask(manager, args[1], task); code != kExitOk)
        return code;
    const CDownloadMgr::Outcome outcome = manager.ResumeTask(task->GetId());
    if (outcome == CDownloadMgr::Outcome::NotFound)
        return BadInput("no task " + args[1]);
    if (outcome == CDownloadMgr::Outcome::Failed) {
        err << "twdl: task " << args[1] << " cannot be resumed: " << manager.GetError() << "\n";
        return kExitStoreFailed;
    }
    out << "Task " << task->GetId() << ": " << dm::StatusText(task->GetStatus());
    if (task->GetStatus() == dm::kWaiting)
        out << " (twdl run, or the program, downloads it)";
    out << "\n";
    return kExitOk;
}

int CTwdlCommands::Remove(const std::vector<std::string>& args) {
    CDownloadMgr manager;
    std::shared_ptr<CDmTask> task;
    if (const int code = OpenTask(manager, args[1], task); code != kExitOk)
        return code;
    const int32_t id = task->GetId();
    task.reset();
    if (!manager.DeleteTask(id)) {
        err << "twdl: task " << id << " cannot be removed: " << manager.GetError() << "\n";
        return kExitStoreFailed;
    }
    if (manager.FindTask(id) &&
        !WaitForOwner(manager, [&] { return manager.FindTask(id) == nullptr; })) {
        out << "Task " << id << ": the process that runs it was asked to remove it\n";
        return kExitOk;
    }
    out << "Task " << id << " removed\n";
    return kExitOk;
}

int CTwdlCommands::ShowLog(const std::vector<std::string>& args) {
    CDownloadMgr manager;
    std::shared_ptr<CDmTask> task;
    if (const int code = OpenTask(manager, args[1], task); code != kExitOk)
        return code;
    std::ifstream log(task->GetDataPath("log"), std::ios::binary);
    if (!log) {
        out << "Task " << task->GetId() << " has no log yet\n";
        return kExitOk;
    }
    std::string line;
    while (std::getline(log, line))
        PrintLogLine(out, line);
    return kExitOk;
}

int CTwdlCommands::ZipList(const std::vector<std::string>& args) {
    CDownloadMgr manager;
    std::shared_ptr<CDmTask> task;
    if (const int code = OpenTask(manager, args[1], task); code != kExitOk)
        return code;
    CZipFileInfoArray members;
    std::string problem;
    if (!task->ReadZipHeader(members, problem))
        return BadInput("task " + args[1] + " holds no ZIP directory yet (add it with --zip, " +
                        "then twdl run): " + problem);
    out << "     SIZE    PACKED  DATE              NAME\n";
    for (const CZipFileInfo& member : members) {
        char line[64];
        std::snprintf(line, sizeof line, "%c %8s  %8s  %s  ", member.Chosen ? '*' : ' ',
                      SizeText(member.uncompressedSize).c_str(),
                      SizeText(member.compressedSize).c_str(), DosTime(member.dateTime).c_str());
        out << line << member.name << "\n";
    }
    out << members.size() << " members" << (members.ChosenCount() ? ", * chosen" : "") << "\n";
    return kExitOk;
}

int CTwdlCommands::ZipGet(const std::vector<std::string>& args) {
    CDownloadMgr manager;
    std::shared_ptr<CDmTask> task;
    if (const int code = OpenTask(manager, args[1], task); code != kExitOk)
        return code;
    CZipFileInfoArray members;
    std::string problem;
    if (!task->ReadZipHeader(members, problem))
        return BadInput("task " + args[1] + " holds no ZIP directory yet: " + problem);
    const std::vector<std::string> wanted(args.begin() + 2, args.end());
    const auto names = FoldedNames([&] {
        std::vector<std::string> all;
        for (const CZipFileInfo& member : members)
            all.push_back(member.name);
        return all;
    }());
    for (const std::string& name : wanted) {
        if (names.count(FoldCase(name)) == 0)
            return BadInput("the archive has no member " + name + " (see twdl zip-list)");
    }
    if (!task->Claim()) {
        err << "twdl: task " << args[1] << " is running; stop it first\n";
        return kExitTaskFailed;
    }
    if (!task->Refresh()) {
        task->ReleaseClaim();
        return BadInput("no task " + args[1]);
    }
    members.ChooseNames(wanted);
    task->SetZipMembers(members);
    if (task->GetStatus() == dm::kCompleted)
        task->SetStatus(dm::kWaiting); // another choice of the same archive
    else
        task->Resume();
    const bool saved = task->Save();
    task->ReleaseClaim();
    if (!saved) {
        err << "twdl: the task cannot be stored: " << task->GetLastErrorText() << "\n";
        return kExitStoreFailed;
    }
    out << "Task " << task->GetId() << ": " << wanted.size()
        << " member(s) chosen; twdl run fetches them\n";
    return kExitOk;
}

} // namespace twdl
