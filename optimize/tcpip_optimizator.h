#pragma once

#include "optimize/tcpip_adapter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CLibRegistry;

/// Writes TCP/IP settings that suit a slow dial-up line into the machine's registry, and
/// deletes them again so that the defaults apply. One implementation per system family.
class CTcpipOptimizator {
  public:
    /// The current settings, in this order; -1 when not set.
    enum Setting {
        ReceiveWindow,
        PmtuDiscovery,
        PmtuBlackHoleDetect,
        DefaultTtl,
        Unused,
        kSettings
    };

    static constexpr int32_t kPageMtu = 576;
    static constexpr int32_t kPageWindowMultiplier = 4;
    static constexpr int32_t kDefaultTtl = 128;

    virtual ~CTcpipOptimizator() = default;

    virtual bool Optimize(int32_t mtu, int32_t windowMultiplier) = 0;
    virtual bool RestoreDefaults() = 0;
    virtual bool DetectAdapters() = 0;
    virtual bool ReadSettings() = 0;

    /// Detects the adapters, then (when that worked) reads the settings.
    bool Refresh();
    /// What Optimize(mtu, multiplier) would change outside the registry, for the user to
    /// read first; empty when it changes nothing else.
    virtual std::string PlannedChanges(int32_t /*mtu*/, int32_t /*windowMultiplier*/) const {
        return {};
    }
    /// What the running system has in effect for those settings; empty when unknown.
    virtual std::string InEffect() const { return {}; }
    /// True when Optimize leaves out the settings that would slow a LAN (path-MTU discovery
    /// and the receive window): by default, when a LAN adapter was detected.
    virtual bool SparesLan() const { return lanPresent; }
    /// No setting and no adapter MTU is set.
    bool IsNotOptimized() const;

    /// The receive window that Optimize writes: (MTU - 40 header bytes) x multiplier.
    static int32_t ReceiveWindowFor(int32_t mtu, int32_t windowMultiplier) {
        return (mtu - 40) * windowMultiplier;
    }

    const CTcpipAdapterArray& GetAdapters() const { return adapters; }
    bool IsLanPresent() const { return lanPresent; }
    int32_t GetSetting(Setting which) const { return settings[which]; }
    const std::string& GetLastError() const { return lastError; }

    /// The implementation for the running system's family.
    static std::unique_ptr<CTcpipOptimizator> ForThisSystem();

  protected:
    /// Records the registry wrapper's last error; returns false.
    bool FailFrom(const CLibRegistry& key);
    bool Fail(const std::string& text);
    void ClearSettings() { settings.fill(-1); }

    CTcpipAdapterArray adapters;
    std::string lastError;
    bool lanPresent = false;
    std::array<int32_t, kSettings> settings{-1, -1, -1, -1, -1};
};
