#pragma once

#include "platform/base/types.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform::detail {

/// Waits on `cv` (with `lock` held) until `ready()` is true or `ms` have passed; INFINITE
/// waits for ever. The time-out runs on real time and, while a test has a manual clock
/// installed, also ends as soon as that clock has been advanced by `ms`, so that the owners
/// of bounded waits can be tested by moving the clock instead of sleeping.
bool TimedWait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms,
               const std::function<bool()>& ready);

} // namespace platform::detail
