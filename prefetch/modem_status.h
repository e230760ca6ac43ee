#pragma once

/// What the prefetcher needs to know about the dial-up line to decide whether a load may
/// start without slowing the user's browsing. The connection monitor answers it.
class IModemStatus {
  public:
    virtual ~IModemStatus() = default;

    /// A modem (remote-access) connection is up.
    virtual bool IsConnected() const = 0;
    /// The line's mean utilisation over its last samples, in percent.
    virtual int RecentLoad() const = 0;
};
