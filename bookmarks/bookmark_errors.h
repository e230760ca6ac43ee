#pragma once

// Results of the bookmark model's operations: 0 for success, otherwise the number of the
// message text that explains the failure.
namespace bookmark_error {
inline constexpr int kOk = 0;
inline constexpr int kNoMemory = 321;  ///< "Not enough memory"
inline constexpr int kDuplicate = 325; ///< "Duplicate item"
inline constexpr int kInternal = 327;  ///< "Internal error"
} // namespace bookmark_error
