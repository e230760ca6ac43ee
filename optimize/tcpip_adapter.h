#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// One dial-up adapter as the TCP/IP optimizer shows it.
struct CTcpipAdapter {
    /// The adapter's driver key (Windows 95 family) or service name ("NdisWan5").
    std::string key;
    std::string name;
    /// The MTU set for it; -1 when none is set.
    int32_t mtu = -1;
};

using CTcpipAdapterArray = std::vector<std::unique_ptr<CTcpipAdapter>>;
