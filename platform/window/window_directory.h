#pragma once

#include "platform/window/published_window.h"

#include <functional>
#include <utility>
#include <vector>

namespace platform {

/// The top-level windows of every process of the home, one file each under run/windows.
/// Files are replaced atomically (written aside, then renamed), so readers never see half a
/// record; writers take run/windows.lock so that a change of title from one process and a
/// destroy in another cannot undo each other. Records of processes that are gone are
/// ignored and removed when met.
class WindowDirectory {
  public:
    static bool Publish(HWND hwnd, const PublishedWindow& window);
    /// The record of a live window; false when there is none.
    static bool Read(HWND hwnd, PublishedWindow& window);
    /// Reads, changes and writes back a live window's record.
    static bool Update(HWND hwnd, const std::function<void(PublishedWindow&)>& change);
    static void Remove(HWND hwnd);
    /// Every live window, by ascending handle.
    static std::vector<std::pair<HWND, PublishedWindow>> List();
};

} // namespace platform
