// `twdl add`: one URL, or every URL of a list (one a line), each in a transaction of its
// own.
#include "tools/twdl_commands.h"

#include "app/options.h"
#include "download/task/dm_file_name.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "platform/base/error.h"
#include "platform/inet/url/url.h"
#include "platform/kernel/file.h"
#include "platform/registry/registry.h"
#include "tools/twdl_add_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

namespace twdl {

namespace {

/// How far "_N" goes for one name before an add gives up.
constexpr long kMaxNameNumber = 1000000;

} // namespace

int CTwdlCommands::Add(const std::vector<std::string>& args) {
    AddOptions options;
    std::string problem;
    if (!ParseAddOptions(args, options, problem))
        return BadInput(problem);
    // The list is not loaded: the checks ask the registry, so an add costs the same however
    // many tasks there are.
    CDownloadMgr manager;
    manager.Attach(0, ManagerKey());
    if (options.listFile.empty())
        return AddOne(manager, options.url, options);
    std::ifstream file;
    if (options.listFile != "-") {
        file.open(options.listFile);
        if (!file)
            return BadInput("cannot read " + options.listFile + ": " + std::strerror(errno));
    }
    std::istream& list = options.listFile == "-" ? std::cin : file;
    int worst = kExitOk;
    std::string line;
    while (std::getline(list, line)) {
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const size_t end = line.find_last_not_of(" \t\r");
        worst = std::max(worst, AddOne(manager, line.substr(start, end - start + 1), options));
    }
    return worst;
}

int CTwdlCommands::AddOne(CDownloadMgr& manager, const std::string& url,
                          const AddOptions& options) {
    platform::UrlComponents parts;
    if (!platform::CrackUrl(url, parts))
        return BadInput("not a valid URL (a bad host or port?): " + url);
    if (parts.scheme != platform::INTERNET_SCHEME_HTTP &&
        parts.scheme != platform::INTERNET_SCHEME_HTTPS &&
        parts.scheme != platform::INTERNET_SCHEME_FTP)
        return BadInput("not an HTTP, HTTPS or FTP URL: " + url);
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
    if (!options.user.empty()) {
        info.User = options.user;
        const char* password = std::getenv("TWDL_PASSWORD");
        info.Password = password ? password : "";
        info.Anonymous = false;
    }
    const std::string dir = AbsoluteDirectory(options.directory.empty()
                                                  ? TheOptions().dmDownloadDirectory
                                                  : options.directory);
    if (!platform::CreateDirectories(dir)) {
        err << "twdl: cannot create the directory " << dir << ": " << std::strerror(errno)
            << "\n";
        return kExitStoreFailed;
    }
    // The checks and the add are one transaction: a second add at the same moment sees
    // this task, and picks another name.
    platform::RegTransaction tx(platform::RegAccess::All);
    if (manager.IsUrlQueued(0, info.URL)) {
        err << "twdl: already queued: " << info.URL << "\n";
        return kExitTaskFailed;
    }
    std::string name = MakeSafeFileName(
        options.output.empty() ? FileNameOfUrl(url) : options.output, "download.dat");
    // A script may add thousands of URLs of one name (say "get.php?id=N"): each gets a
    // number of its own, not only the first hundred.
    if (!manager.MakeUniqueLocalFile(0, dir, name, true, kMaxNameNumber)) {
        err << "twdl: no free name for " << name << " in " << dir << "\n";
        return kExitBadInput;
    }
    info.LocalDir = dir;
    info.LocalFile = name;
    if (options.at != 0) {
        info.RunMode = dm::kScheduled;
        info.TimeToRun = options.at;
    }
    if (options.retries >= 0)
        info.RetryCount = options.retries;
    if (options.zip) {
        info.Goal = dm::kLoadZipHeader;
        info.IsZipGoal = true;
    }
    const int32_t id = manager.AddTask(info);
    if (id < 0 || tx.Commit() != platform::ERROR_SUCCESS) {
        err << "twdl: the task cannot be stored: " << manager.GetError() << "\n";
        return kExitStoreFailed;
    }
    out << "Task " << id << " added: " << info.URL << " -> " << dir << "/" << info.LocalFile;
    if (info.RunMode == dm::kScheduled)
        out << " (starts " << LocalTimeText(info.TimeToRun) << ")";
    out << "\n";
    return kExitOk;
}

} // namespace twdl
