#pragma once

#include "optimize/tcpip_optimizator.h"

/// The Windows 95-family optimizer: text values under the VxD MSTCP key and the dial-up
/// adapters' driver keys, found through Enum\Root\Net. Kept for registries of that layout.
class CTcpipOptimizator95 : public CTcpipOptimizator {
  public:
    bool Optimize(int32_t mtu, int32_t windowMultiplier) override;
    bool RestoreDefaults() override;
    bool DetectAdapters() override;
    bool ReadSettings() override;

    /// A network class entry that is no dial-up adapter exists.
    static bool HasLanAdapter();

  private:
    void AddAdapter(const std::string& enumKey);
};
