#pragma once

// Lets Qt's event loop drive the platform queue of the thread that calls it: posted
// messages and due timers of that thread's windows are dispatched from Qt's loop. Call it
// once on the user-interface thread after the QCoreApplication exists. Linked only by Qt
// code (library tw_platform_window_qt).
namespace platform {

void AttachMessageQueueToQt();
void DetachMessageQueueFromQt();

} // namespace platform
