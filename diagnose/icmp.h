#pragma once

#include "platform/net/icmp.h"

#include <string>

/// The system's ICMP echo service, found when the object is made: missing where this
/// process may open no echo socket.
class CIcmp {
  public:
    CIcmp();

    bool IsLoaded() const { return loaded; }
    /// A new echo handle, or null.
    platform::IcmpHandle Open() const;
    bool Close(platform::IcmpHandle handle) const;
    /// Ends the echo that waits on the handle (from another thread).
    void Cancel(platform::IcmpHandle handle) const;
    /// The echo call's result; 0 when the service is missing.
    platform::DWORD SendEcho(platform::IcmpHandle handle, uint32_t address, const void* data,
                             uint16_t size, const platform::IpOptionInformation* options,
                             void* reply, platform::DWORD replySize,
                             platform::DWORD timeoutMs) const;

    /// The text of an IP status number of 11000 to 11022; empty for any other.
    static std::string StatusText(platform::DWORD status);

  private:
    bool loaded = false;
};
