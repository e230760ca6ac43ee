#pragma once

namespace platform {

/// An eventfd that one thread polls and others write to, to end its wait early.
class WakeEvent {
  public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    /// -1 when no eventfd could be made.
    int Fd() const { return fd_; }
    void Wake() const;
    /// Takes the wakes so far, so that the next poll waits again.
    void Drain() const;

  private:
    int fd_;
};

} // namespace platform
