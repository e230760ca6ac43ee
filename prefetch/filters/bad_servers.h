#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

/// Servers whose connection failed recently. One failure blocks a host for the period;
/// reaching the threshold blocks it until a success is reported for it.
class CBadServers {
  public:
    static constexpr uint32_t kBlockPeriodMs = 600000;
    static constexpr uint32_t kFailureThreshold = 3;

    virtual ~CBadServers() = default;

    void ReportFailure(const std::string& host);
    void ReportSuccess(const std::string& host);
    bool IsBad(const std::string& host);
    size_t GetCount() const { return entries.size(); }

  private:
    struct Entry {
        std::string host;
        uint32_t lastFailureTick = 0;
        uint32_t periodMs = kBlockPeriodMs;
        uint32_t threshold = kFailureThreshold;
        uint32_t failures = 1;
    };

    std::unordered_map<std::string, Entry> entries;
};
