#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <string>

namespace platform {

/// What a process tells the others of one of its top-level windows, kept in a small file
/// run/windows/<hwnd>.wnd:
///
///     tarnwick-window 1
///     pid 1234
///     start 567890
///     parent 0
///     visible 1
///     title <everything up to the end of the file>
///
/// The title comes last and runs to the end, so it may hold any byte.
struct PublishedWindow {
    int pid = 0;
    uint64_t startTime = 0; ///< of the process, to tell a reused process id
    HWND parent = 0;
    bool visible = false;
    std::string title;

    std::string Format() const;
    /// False for anything that is not a complete record of this form.
    bool Parse(const std::string& text);
};

} // namespace platform
