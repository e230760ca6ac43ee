/*
 * Presents network lines as remote-access connections. Enumeration and the state query both take a
 * fresh ListLines snapshot, so nothing is remembered between calls and a handle is simply a line's
 * interface index. A caller enumerates, keeps a handle, then asks for its state; before either
 * call it must fill in the size field of the record it passes.
 */
#include "platform/net/ras.h"

#include "platform/base/error.h"
#include "platform/registry/net_lines.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {
namespace {

void CopyText(char* to, size_t size, const std::string& text) {
    std::snprintf(to, size, "%s", text.c_str());
}

} // namespace

bool RasAvailable() {
    // A PPP interface that exists proves the kernel's support as well as the device does.
    return GetLineChoice() == LineChoice::DefaultRoute || HasPppSupport() || HasPppInterface();
}

DWORD RasEnumConnections(RasConnection* buffer, DWORD* size, DWORD* count) {
    if (buffer == nullptr || size == nullptr || count == nullptr)
        return ERROR_INVALID_PARAMETER;
    // One whole record is required even from a caller that only wants the size. With two lines and
    // *size at 412, needed is 824, and that goes back in *size.
    if (*size < sizeof(RasConnection) || buffer->size != sizeof(RasConnection))
        return kRasInvalidSize;
    const std::vector<NetLine> lines = ListLines();
    const DWORD needed = static_cast<DWORD>(lines.size() * sizeof(RasConnection));
    if (*size < needed) {
        *size = needed;
        return kRasBufferTooSmall;
    }
    std::memset(buffer, 0, *size);
    for (size_t i = 0; i < lines.size(); ++i) {
        RasConnection& record = buffer[i];
        record.size = sizeof(RasConnection);
        record.handle = static_cast<DWORD>(lines[i].index);
        CopyText(record.entryName, sizeof record.entryName, lines[i].name);
        const bool ppp = lines[i].name.compare(0, 3, "ppp") == 0;
        CopyText(record.deviceType, sizeof record.deviceType, ppp ? "modem" : "lan");
        CopyText(record.deviceName, sizeof record.deviceName, lines[i].name);
    }
    // The memset cleared the first record's size and the loop had no line to restore it for;
    // without this the buffer would fail the record check when reused.
    if (lines.empty())
        buffer->size = sizeof(RasConnection);
    *size = needed;
    *count = static_cast<DWORD>(lines.size());
    return ERROR_SUCCESS;
}

// An unknown handle is not an error: the call succeeds and the state stays RASCS_Disconnected.
DWORD RasGetConnectStatus(DWORD handle, RasConnectionStatus* status) {
    if (status == nullptr || status->size != sizeof(RasConnectionStatus))
        return kRasInvalidSize;
    std::memset(status, 0, sizeof *status);
    status->size = sizeof(RasConnectionStatus);
    status->state = RASCS_Disconnected;
    for (const NetLine& line : ListLines()) {
        if (static_cast<DWORD>(line.index) != handle)
            continue;
        status->state = RASCS_Connected;
        CopyText(status->deviceName, sizeof status->deviceName, line.name);
        break;
    }
    return ERROR_SUCCESS;
}

} // namespace platform
