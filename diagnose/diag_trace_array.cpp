/*
 * Summarises a diagnosis's records by their worst class and their average time, with fixed answers
 * for an empty list.
 */
#include "diagnose/diag_trace_array.h"

#include <algorithm>
#include <cstdint>

int CDiagTraceArray::Class() const {
    if (records.empty())
        return 4;
    int highest = 0;
    for (const auto& record : records)
        highest = std::max(highest, record->Class());
    return highest;
}

platform::DWORD CDiagTraceArray::MeanTime() const {
    if (records.empty())
        return 0;
    // Summed in 64 bits, since two times of 3000000000 would already overflow a DWORD.
    uint64_t sum = 0;
    for (const auto& record : records)
        sum += record->elapsed;
    // The division drops the fraction: 100 and 101 give 100.
    return static_cast<platform::DWORD>(sum / records.size());
}
