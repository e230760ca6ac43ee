/*
 * Keeps the tasks in a vector for order and in a map for lookup by number, plus the task last
 * added or found as a one-entry cache. Add and Remove must change these together under the lock,
 * or Find could return a task the list no longer has. Callers get shared pointers, so a task taken
 * out lives on while someone still holds it.
 */
#include "download/dm_queue.h"

#include "download/task/dm_task.h"

int32_t CDmQueue::NextId() {
    platform::Lock guard(lock);
    return ++counter;
}

void CDmQueue::Add(const std::shared_ptr<CDmTask>& task) {
    platform::Lock guard(lock);
    tasks.push_back(task);
    byId[task->GetId()] = task;
    // Task 5 added at counter 5 makes it 6, and NextId then gives 7; a lower number leaves the
    // counter alone.
    if (task->GetId() >= counter)
        counter = task->GetId() + 1;
    cached = task;
    cachedId = task->GetId();
}

std::shared_ptr<CDmTask> CDmQueue::Find(int32_t id) {
    platform::Lock guard(lock);
    if (cached && cachedId == id)
        return cached;
    const auto found = byId.find(id);
    if (found == byId.end())
        return nullptr;
    cached = found->second;
    cachedId = id;
    return cached;
}

std::shared_ptr<CDmTask> CDmQueue::At(int index) {
    platform::Lock guard(lock);
    if (index < 0 || index >= static_cast<int>(tasks.size()))
        return nullptr;
    return tasks[static_cast<size_t>(index)];
}

int CDmQueue::IndexOf(int32_t id) {
    platform::Lock guard(lock);
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (tasks[i]->GetId() == id)
            return static_cast<int>(i);
    }
    return -1;
}

int CDmQueue::Count() {
    platform::Lock guard(lock);
    return static_cast<int>(tasks.size());
}

std::shared_ptr<CDmTask> CDmQueue::Remove(int32_t id) {
    platform::Lock guard(lock);
    // Dropped whichever task goes, so that Find cannot answer with a removed one.
    cached.reset();
    cachedId = -1;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        if ((*it)->GetId() == id) {
            std::shared_ptr<CDmTask> task = *it;
            tasks.erase(it);
            const auto indexed = byId.find(id);
            // With two tasks of one number the map holds the later one, and removing the earlier
            // must leave that entry.
            if (indexed != byId.end() && indexed->second == task)
                byId.erase(indexed);
            return task;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<CDmTask>> CDmQueue::Snapshot() {
    platform::Lock guard(lock);
    return tasks;
}

void CDmQueue::SetCounter(int32_t value) {
    platform::Lock guard(lock);
    counter = value;
}

int32_t CDmQueue::GetCounter() {
    platform::Lock guard(lock);
    return counter;
}
