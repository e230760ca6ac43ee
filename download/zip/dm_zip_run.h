#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDmTask;
class CDmLoader;
class CDmLocalFile;
class CZipFile;

/// The two ZIP goals of a task run: "Load ZIP header" fetches the archive's tail, from the
/// end backwards, until the whole central directory is held, and keeps it in the task's
/// "zh" file; "Load selected ZIP files" fetches the chosen members' ranges into the "dat"
/// file and appends a new directory, so that it becomes an archive of just those members.
class CDmZipRun {
  public:
    explicit CDmZipRun(CDmTask& task) : task(task) {}

    /// Results as the run's (dm::RunResult).
    int32_t LoadHeader(CDmLoader& loader);
    int32_t LoadSelected(CDmLoader& loader);

  private:
    int32_t FailRemote(CDmLoader& loader);
    int32_t ReadWindow(CDmLoader& loader, int64_t start, int64_t end, std::vector<uint8_t>& out);
    int32_t TakeHeader(CZipFile& zip, CDmLocalFile& file, int64_t remoteSize);
    int32_t OpenRange(CDmLoader& loader, uint64_t offset, uint64_t length, bool first,
                      const CZipFile& zip);
    int32_t ReadRange(CDmLoader& loader, CDmLocalFile& file, uint64_t length);
    int32_t Finish(CDmLocalFile& file, const CZipFile& zip);
    bool Stopping() const;
    std::string RemotePath() const;
    void Progress(bool force);

    CDmTask& task;
    uint32_t lastPost = 0;
};
