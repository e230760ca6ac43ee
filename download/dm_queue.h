#pragma once

#include "platform/kernel/thread.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CDmTask;

/// The download manager's list of tasks, in insertion order, with the task number counter.
/// Every operation takes the queue's lock, and never holds it while a task's own lock is
/// taken.
class CDmQueue {
  public:
    CDmQueue() = default;
    CDmQueue(const CDmQueue&) = delete;
    CDmQueue& operator=(const CDmQueue&) = delete;

    /// Increments the counter and returns the new value.
    int32_t NextId();
    /// Appends the task; the counter becomes at least its number plus one.
    void Add(const std::shared_ptr<CDmTask>& task);
    std::shared_ptr<CDmTask> Find(int32_t id);
    std::shared_ptr<CDmTask> At(int index);
    int IndexOf(int32_t id);
    int Count();
    /// Takes the task out of the list; the caller deletes its record and files.
    std::shared_ptr<CDmTask> Remove(int32_t id);
    /// A copy of the list, to walk without holding the lock.
    std::vector<std::shared_ptr<CDmTask>> Snapshot();
    void SetCounter(int32_t value);
    int32_t GetCounter();

  private:
    platform::CriticalSection lock;
    std::shared_ptr<CDmTask> cached;
    int32_t cachedId = -1;
    int32_t counter = 0;
    std::vector<std::shared_ptr<CDmTask>> tasks;
    /// The same tasks by number: a list of thousands is not searched from the start for
    /// every lookup.
    std::unordered_map<int32_t, std::shared_ptr<CDmTask>> byId;
};
