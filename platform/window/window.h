#pragma once

#include "platform/base/types.h"

#include <functional>
#include <string>
#include <vector>

// Windows and their messages. A window belongs to the thread that created it; messages
// posted to it (from any thread, or any process of the same TARNWICK_HOME) are queued to
// that thread and dispatched by its message loop. Handles are nonzero 32-bit numbers unique
// within one home.
//
// Records passed by pointer in lParam (within one process) belong to the receiving window,
// which deletes them when it handles the message. When a window is destroyed while such
// messages are still queued for it, they are dropped without freeing the record: the
// platform does not know its type. Messages whose lParam is such a pointer are registered
// with RegisterPointerMessage, so that they are never taken from another process.
namespace platform {

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

/// Base of every object that receives messages. Derive, override WindowProc, call Create.
class Window {
  public:
    Window();
    virtual ~Window(); ///< destroys the window when it still exists
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Creates the window on the calling thread. A window without parent is top-level:
    /// its title and visible flag can be seen by every process of the home. WM_CREATE is
    /// sent before Create returns; a result of -1 fails the creation.
    bool Create(const std::string& title, HWND parent = 0, bool visible = false);
    /// Sends WM_DESTROY, kills its timers, drops its queued messages and frees the handle.
    /// Call it on the window's own thread. A class that handles WM_DESTROY calls Destroy in
    /// its own destructor: by the time the base destructor runs, the override is gone.
    void Destroy();

    HWND Handle() const { return hwnd_; }

    /// Readies what the first top-level window of the process needs (its message endpoint,
    /// a block of handles, the process's identity), so that Create does less on the thread
    /// that waits for it. Optional, from any thread; false when something could not be
    /// readied, which Create then tries again and reports.
    static bool Prepare();

    /// Handles one message; the default returns 0.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    HWND hwnd_ = 0;
};

/// Queues a message for the window's thread; thread-safe. A window of another process of
/// the same home receives the three integers. False (ERROR_INVALID_WINDOW_HANDLE) for a
/// handle that is not (or no longer) a window; false (ERROR_INVALID_PARAMETER) for a
/// pointer message aimed at another process. Handle 0 posts to the calling thread.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Calls the window procedure: directly on the window's own thread, otherwise by queueing
/// the message and waiting until the owning thread has handled it. 0 for a bad handle.
/// Windows of other processes receive it as a posted message and 0 is returned.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Posts WM_QUIT to the calling thread's queue.
void PostQuitMessage(int exitCode);
/// Posts a message to the calling thread's queue without a window (hwnd 0 in the MSG).
bool PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

/// Declares that lParam of `message` carries a pointer to a record of this process. Such a
/// message is never sent to another process, and one that arrives from another process is
/// dropped: its lParam would point at nothing of ours.
/// `deleter`, when given, frees a record whose message is dropped unhandled because its
/// window was destroyed first.
using RecordDeleter = void (*)(LPARAM lParam);
void RegisterPointerMessage(UINT message, RecordDeleter deleter = nullptr);

/// WM_TIMER (wParam = id) every `ms` milliseconds of the platform clock (10 at least); at
/// most one is pending per timer: a loop that falls behind gets one WM_TIMER and the
/// period starts again when it is taken. Setting an existing id restarts it with the new
/// period. Only windows of this process have timers.
bool SetTimer(HWND hwnd, UINT id, UINT ms);
bool KillTimer(HWND hwnd, UINT id);

/// Message loop primitives for the calling thread.
/// Waits for the next message (timers included); false when it is WM_QUIT.
bool GetMessage(MSG& msg);
/// Takes the next message if there is one, without waiting.
bool PeekMessage(MSG& msg);
LRESULT DispatchMessage(const MSG& msg);
/// Runs GetMessage/DispatchMessage until WM_QUIT; returns the quit code.
int RunMessageLoop();
/// Dispatches everything pending now (due timers included); returns how many were handled.
int PumpMessages();
/// Dispatches messages until `done` returns true or `realMs` of real time passed (tests);
/// true when `done` became true.
bool PumpUntil(const std::function<bool()>& done, DWORD realMs = 5000);

/// Window queries; these work across the processes of the home for top-level windows.
bool IsWindow(HWND hwnd);
bool IsWindowVisible(HWND hwnd);
/// Shows or hides a window; true when done (false for a bad handle).
bool ShowWindow(HWND hwnd, bool visible);
bool SetWindowText(HWND hwnd, const std::string& title);
std::string GetWindowText(HWND hwnd);
HWND GetParent(HWND hwnd);
/// The process that owns the window, 0 for none.
int GetWindowProcessId(HWND hwnd);

struct WindowInfo {
    HWND hwnd = 0;
    std::string title;
    bool visible = false;
    int processId = 0;
};
/// All live top-level windows of the home (windows of dead processes are left out).
std::vector<WindowInfo> EnumWindows();
/// The first top-level window with exactly this title, 0 when none.
HWND FindWindow(const std::string& title);

} // namespace platform
