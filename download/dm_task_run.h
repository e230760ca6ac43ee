#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CDmTask;
class CDmLoader;
class CDmLocalFile;

/// One run of a task, executed by its worker thread: session, connection, the goal, and
/// the "Load file" transfer into the task's data file.
class CDmTaskRun {
  public:
    explicit CDmTaskRun(CDmTask& task) : task(task) {}

    /// Steps from the loader's creation to the goal's result (a dm::RunResult).
    int32_t Execute();
    /// Moves (or copies) the finished data file to the result path and stamps its time;
    /// false, with the reason logged, when the result could not be put in place.
    bool DeliverResult();

  private:
    int32_t Connect(CDmLoader& loader);
    int32_t LoadFile(CDmLoader& loader);
    int32_t OpenRemote(CDmLoader& loader, CDmLocalFile& file, bool& resume);
    int32_t Transfer(CDmLoader& loader, CDmLocalFile& file, uint64_t position);
    int32_t Store(CDmLocalFile& file, const char* data, size_t size, uint64_t& position);
    bool Stopping() const;
    /// The result of a failed step: a failure no retry can cure ends the task at once.
    int32_t Failure(const CDmLoader& loader) const;

    CDmTask& task;
    /// The data starts again at byte 0 because the server's file changed.
    bool restartedForChange = false;
};
