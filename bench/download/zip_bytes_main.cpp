// tw_bench_zip_bytes URL MEMBER DIR: runs "Load ZIP header" and then "Load selected ZIP
// files" for one member of the archive at URL, with data and result files under DIR, and
// prints the central directory's size, the member's span and the result's path, for
// zip_bytes.sh to set against the bytes the server sent.
#include "app/options.h"
#include "download/download_mgr.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/zip/zip_file.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <strings.h>
#include <thread>

namespace {

bool RunToEnd(CDownloadMgr& manager, CDmTask& task) {
    manager.RunTask(task.GetId(), true);
    for (int i = 0; i < 60000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!task.IsWorkerRunning() && task.GetStatus() != dm::kRunning)
            return true;
    }
    return false;
}

void PrintLog(CDmTask& task) {
    std::ifstream in(task.GetDataPath("log"));
    std::cerr << in.rdbuf();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tw_bench_zip_bytes URL MEMBER DIR\n");
        return 2;
    }
    const std::string dir = argv[3];
    TheOptions().dmDataDirectory = dir + "/data";
    TheOptions().dmDownloadDirectory = dir + "/out";
    TheOptions().dmRetryCount = 0;
    CDownloadMgr manager;
    if (!manager.Init(0, std::string(kSettingsRoot) + "Download Manager"))
        return 1;
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = argv[1];
    info.Goal = dm::kLoadZipHeader;
    info.LocalDir = TheOptions().dmDownloadDirectory;
    info.LocalFile = "part.zip";
    auto task = manager.FindTask(manager.AddTask(info));
    if (!task || !RunToEnd(manager, *task) || task->GetStatus() != dm::kZipHeaderLoaded) {
        if (task)
            PrintLog(*task);
        return 1;
    }
    CZipFileInfoArray members;
    task->GetZipMembers(members);
    members.ChooseNames({argv[2]});
    if (members.ChosenCount() != 1) {
        std::fprintf(stderr, "no member %s\n", argv[2]);
        return 1;
    }
    task->SetZipMembers(members);
    if (!RunToEnd(manager, *task) || task->GetStatus() != dm::kCompleted) {
        PrintLog(*task);
        return 1;
    }
    CZipFile zip;
    zip.LoadFromFile(task->GetDataPath("zh"));
    uint64_t span = 0;
    for (size_t i = 0; i < zip.EntryCount(); ++i) {
        if (strcasecmp(zip.Entry(i).name.c_str(), argv[2]) == 0)
            span = zip.Entry(i).span;
    }
    std::printf("directory %llu\nspan %llu\nresult %s\n",
                static_cast<unsigned long long>(zip.DirectorySize()),
                static_cast<unsigned long long>(span), task->GetResultPath().c_str());
    manager.Shutdown();
    return 0;
}
