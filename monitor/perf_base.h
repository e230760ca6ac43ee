#pragma once

#include <cstdint>

/// Reads the byte counters of the dial-up connection; one implementation per kind of
/// system statistics.
class CPerfBase {
  public:
    virtual ~CPerfBase() = default;
    /// The bytes received and transmitted so far and their rates; false when the counters
    /// cannot be read (the outputs may then be partly written).
    virtual bool Sample(uint32_t& received, uint32_t& transmitted, uint32_t& receivedPerSec,
                        uint32_t& transmittedPerSec) = 0;
};
