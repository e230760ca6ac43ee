#pragma once

#include "monitor/perf_base.h"
#include "monitor/perf_nt_counters.h"

#include <string>

/// The byte counters of the object "RAS Total" in the performance data.
class CPerfNt : public CPerfBase {
  public:
    /// Reads the English counter names once.
    CPerfNt();
    ~CPerfNt() override;

    bool Sample(uint32_t& received, uint32_t& transmitted, uint32_t& receivedPerSec,
                uint32_t& transmittedPerSec) override;

    platform::DWORD ObjectIndex() const { return objectIndex; }
    const CPerfNtCounters& Counters() const { return counters; }

  private:
    void ReadNames();
    void TakeNames(const std::string& list);
    bool Query(std::string& block) const;

    platform::DWORD objectIndex = 0;
    CPerfNtCounters counters;
};
