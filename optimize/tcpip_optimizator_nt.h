#pragma once

#include "optimize/linux_net_settings.h"
#include "optimize/tcpip_optimizator.h"

#include <string>

/// The NT-family optimizer: DWORD values of the Tcpip service and of the dial-up services
/// NdisWan<n> under HKLM\System\CurrentControlSet\Services, which this system fills from
/// its network interfaces. Optimize also writes the same settings in the form the running
/// kernel and PPP daemon read at the next boot (see CLinuxNetSettings); restore removes it.
class CTcpipOptimizatorNt : public CTcpipOptimizator {
  public:
    static constexpr int kMaxDialupServices = 50;

    /// `systemRoot` is where the Linux form goes ("/" for the real system, a temporary
    /// directory in tests).
    explicit CTcpipOptimizatorNt(const std::string& systemRoot = "/");

    bool Optimize(int32_t mtu, int32_t windowMultiplier) override;
    bool RestoreDefaults() override;
    bool DetectAdapters() override;
    bool ReadSettings() override;
    std::string PlannedChanges(int32_t mtu, int32_t windowMultiplier) const override;
    std::string InEffect() const override;
    bool SparesLan() const override;

    CLinuxNetSettings& LinuxSettings() { return bootSettings; }

  private:
    /// The Linux form of the settings, for the running kernel and the monitored line.
    CLinuxNetSettings::Values LinuxValues(int32_t mtu, int32_t windowMultiplier) const;
    bool WriteRegistry(int32_t mtu, int32_t windowMultiplier);
    bool DeleteRegistryValues();

    CLinuxNetSettings bootSettings;
};

/// "System\CurrentControlSet\Services\NdisWan<n>\Parameters\Tcpip".
std::string DialupTcpipKey(int n);
