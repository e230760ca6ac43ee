/*
 * Turns the numeric status, run mode and goal of a task into fixed English texts. The parameters
 * are plain int32_t rather than the enums, so a number outside them still gets "Unknown" and the
 * result is never null.
 */
#include "download/task/dm_texts.h"

namespace dm {

const char* StatusText(int32_t status) {
    switch (status) {
    case kCreated:
        return "Created";
    case kWaiting:
        return "Waiting";
    case kRunning:
        return "Running";
    case kZipHeaderLoaded:
        return "ZIP header loaded";
    case kCompleted:
        return "Completed";
    case kError:
        return "Error";
    case kStopped:
        return "Stopped";
    default:
        return "Unknown";
    }
}

const char* RunModeText(int32_t mode) {
    switch (mode) {
    case kImmediate:
        return "Immediate";
    case kScheduled:
        return "Scheduled";
    default:
        return "Unknown";
    }
}

const char* GoalText(int32_t goal) {
    switch (goal) {
    case kLoadFile:
        return "Load file";
    case kLoadZipHeader:
        return "Load ZIP header";
    case kLoadZipFiles:
        return "Load selected ZIP files";
    default:
        return "Unknown";
    }
}

} // namespace dm
