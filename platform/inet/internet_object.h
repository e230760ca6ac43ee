#pragma once

#include "platform/base/types.h"

namespace platform {

/// What an Internet handle stands for. Every kind can be closed from any thread: Abort()
/// makes a call blocked on it return.
class InternetObject {
  public:
    enum class Kind { Session, Connection, Request, Find };

    explicit InternetObject(Kind kind) : kind_(kind) {}
    virtual ~InternetObject() = default;
    InternetObject(const InternetObject&) = delete;
    InternetObject& operator=(const InternetObject&) = delete;

    Kind GetKind() const { return kind_; }
    /// Thread-safe; called once when the handle is closed.
    virtual void Abort() {}

  private:
    Kind kind_;
};

} // namespace platform
