#pragma once

#include "monitor/perf_base.h"

#include <memory>
#include <string>
#include <vector>

/// One installed modem, as found below the modem class key.
struct CPerf95Modem {
    std::string key;   ///< its subkey name
    std::string model; ///< "Model": names its statistics
    std::string port;  ///< "AttachedTo" (may be empty)
    bool logging = false;
};

using CPerf95ModemArray = std::vector<std::unique_ptr<CPerf95Modem>>;

/// The byte counters of the 95 family: the dynamic statistics of every installed modem.
class CPerf95 : public CPerfBase {
  public:
    /// The modem class key below HKEY_LOCAL_MACHINE.
    static constexpr const char* kModemClassKey =
        "System\\CurrentControlSet\\Services\\Class\\Modem";

    CPerf95();

    /// Sums "<model>\ReceiveRate" and "<model>\SendRate" over the modems; the per-second
    /// outputs stay 0.
    bool Sample(uint32_t& received, uint32_t& transmitted, uint32_t& receivedPerSec,
                uint32_t& transmittedPerSec) override;

    const CPerf95ModemArray& Modems() const { return modems; }

  private:
    CPerf95ModemArray modems;
};
