#include "monitor/ras_api.h"

void CRasApi::Load() {
    if (loaded)
        return;
    if (!platform::RasAvailable())
        return;
    LoadFrom(&platform::RasEnumConnections, &platform::RasGetConnectStatus);
}

void CRasApi::LoadFrom(EnumerateFn enumerateFn, StatusFn statusFn) {
    enumerate = enumerateFn;
    status = statusFn;
    loaded = true;
}

platform::DWORD CRasApi::Enumerate(platform::RasConnection* buffer, platform::DWORD* size,
                                   platform::DWORD* count) const {
    return loaded && enumerate ? enumerate(buffer, size, count) : kMissing;
}

platform::DWORD CRasApi::Status(platform::DWORD handle,
                                platform::RasConnectionStatus* record) const {
    return loaded && status ? status(handle, record) : kMissing;
}

CRasApi& TheRasApi() {
    static CRasApi api;
    return api;
}
