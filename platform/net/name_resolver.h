#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <string>

namespace platform {

/// Turns a host name into its first IPv4 address (network byte order). ResolveIPv4 asks
/// the one installed for the process, so tests can answer names from a table.
class INameResolver {
  public:
    virtual ~INameResolver() = default;
    /// False with a socket error number (11001 for an unknown name) in `error`.
    virtual bool Resolve(const std::string& name, uint32_t& address, DWORD& error) = 0;
};

/// Installs a resolver for the whole process; nullptr restores the system's. The caller
/// keeps ownership and keeps it alive while installed.
void SetNameResolver(INameResolver* resolver);

/// The system's resolver (getaddrinfo).
class CSystemNameResolver final : public INameResolver {
  public:
    bool Resolve(const std::string& name, uint32_t& address, DWORD& error) override;
};

} // namespace platform
