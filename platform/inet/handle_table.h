#pragma once

#include "platform/inet/internet.h"
#include "platform/inet/internet_object.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform {

/// The process-wide table that turns handles into objects. A handle lives until it is
/// closed; an object lives until its handle is closed and no call is using it any more, so
/// closing from another thread never pulls an object out from under a blocked call.
class HandleTable {
  public:
    static HandleTable& Instance();

    /// `closesParent`: closing this handle also closes its parent (a connection made for
    /// this one request only).
    HINTERNET Add(std::shared_ptr<InternetObject> object, HINTERNET parent,
                  bool closesParent = false);
    /// The object of a live handle of the given kind; nullptr (and the thread's last error
    /// ERROR_INVALID_HANDLE or ERROR_INTERNET_INCORRECT_HANDLE_TYPE) otherwise.
    std::shared_ptr<InternetObject> Find(HINTERNET handle, InternetObject::Kind kind) const;
    /// Removes the handle and every handle opened through it, and aborts their objects.
    bool Close(HINTERNET handle);

    template <typename T>
    std::shared_ptr<T> Get(HINTERNET handle, InternetObject::Kind kind) const {
        return std::static_pointer_cast<T>(Find(handle, kind));
    }

  private:
    struct Entry {
        std::shared_ptr<InternetObject> object;
        uintptr_t parent = 0;
        bool closesParent = false;
    };

    mutable std::mutex lock_;
    std::map<uintptr_t, Entry> entries_;
    uintptr_t next_ = 1;
};

} // namespace platform
