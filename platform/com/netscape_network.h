#pragma once

#include "platform/com/unknown.h"

// Navigator's network object, as the Navigator stand-in serves it and the program's loader
// uses it: a dispatch interface called by number. The browser offers a maker of these
// objects in the running object table under kNetscapeNetworkItem; its member
// DISPID_NSNET_CREATE gives a new network object.
namespace platform {

inline constexpr const char* kNetscapeNetworkProgId = "Netscape.Network.1";
inline constexpr const char16_t* kNetscapeNetworkItem = u"Netscape.Network.1";
inline constexpr CLSID CLSID_NetscapeNetwork{
    0xEF5F7050, 0x385A, 0x11CE, {0x83, 0x93, 0x00, 0x40, 0x16, 0x00, 0x00, 0x00}};

constexpr int32_t DISPID_NSNET_CREATE = 1;
constexpr int32_t DISPID_NSNET_CLOSE = 6;          ///< no result
constexpr int32_t DISPID_NSNET_READ = 7;           ///< (by-ref string buffer, amount) -> count
constexpr int32_t DISPID_NSNET_STATUS = 8;         ///< -> status
constexpr int32_t DISPID_NSNET_OPEN = 9;           ///< (URL, method, data, size, headers) -> bool
constexpr int32_t DISPID_NSNET_CONTENTLENGTH = 12; ///< -> length
constexpr int32_t DISPID_NSNET_CONTENTTYPE = 13;   ///< -> type

/// Read's count at the end of the body.
constexpr int32_t kNsNetEnd = -1;
/// Status values: busy (try again), no connection to the server.
constexpr int32_t kNsNetBusy = 256;
constexpr int32_t kNsNetNoConnection = 1024;

} // namespace platform
