#pragma once

#include "platform/base/types.h"
#include "platform/net/ras.h"

/// The remote-access functions, found once where the platform offers them. Without them
/// the program runs and simply monitors nothing.
class CRasApi {
  public:
    using EnumerateFn = platform::DWORD (*)(platform::RasConnection*, platform::DWORD*,
                                            platform::DWORD*);
    using StatusFn = platform::DWORD (*)(platform::DWORD, platform::RasConnectionStatus*);
    static constexpr platform::DWORD kMissing = 1;

    /// Finds the functions (once; nothing when already loaded).
    void Load();
    bool IsLoaded() const { return loaded; }
    /// Uses these functions instead of the platform's (tests); null ones count as missing.
    void LoadFrom(EnumerateFn enumerateFn, StatusFn statusFn);

    /// The functions' results, or kMissing when the library or the function is missing.
    platform::DWORD Enumerate(platform::RasConnection* buffer, platform::DWORD* size,
                              platform::DWORD* count) const;
    platform::DWORD Status(platform::DWORD handle, platform::RasConnectionStatus* status) const;

  private:
    bool loaded = false;
    EnumerateFn enumerate = nullptr;
    StatusFn status = nullptr;
};

/// The program's one instance.
CRasApi& TheRasApi();
