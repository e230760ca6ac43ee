#pragma once

#include "diagnose/diag_trace_rec.h"

#include <memory>
#include <vector>

/// The failed echo attempts of one diagnosis.
class CDiagTraceArray {
  public:
    void Add(std::unique_ptr<CDiagTraceRec> record) { records.push_back(std::move(record)); }
    void RemoveAll() { records.clear(); }
    size_t GetSize() const { return records.size(); }
    const CDiagTraceRec& operator[](size_t i) const { return *records[i]; }

    /// The greatest class of the records; 4 when there is none.
    int Class() const;
    /// The mean elapsed time; 0 when there is none.
    platform::DWORD MeanTime() const;

  private:
    std::vector<std::unique_ptr<CDiagTraceRec>> records;
};
