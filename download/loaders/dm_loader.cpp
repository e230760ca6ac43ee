/*
 * Keeps the error, speed and logging state common to the loaders. StartTransfer resets the clock
 * and the byte count together, so that the speed describes only the current transfer.
 */
#include "download/loaders/dm_loader.h"

#include "download/task/dm_task.h"
#include "platform/base/clock.h"

const char* CDmLoader::ErrorCodeText(int32_t code) {
    switch (code) {
    case 2:
        return "Bad URL";
    case 3:
        return "Bad URL service";
    case 4:
        return "Seek not supported by remote server";
    case 5:
        return "Access is denied";
    case 7:
        return "Sockets library initialization failed";
    default:
        return "Unknown error";
    }
}

std::time_t CDmLoader::GetRemoteTime() const {
    return remoteTime != 0 ? remoteTime : platform::Now();
}

uint32_t CDmLoader::GetSpeed() {
    stopWatch.Update();
    const uint32_t ms = stopWatch.GetMs();
    if (ms == 0)
        return 1;
    // Multiplying first keeps the fraction of a second: 3000 bytes in 1500 ms give 2000 bytes per
    // second.
    return static_cast<uint32_t>(bytesRead * 1000 / ms);
}

uint32_t CDmLoader::GetElapsedSeconds() {
    stopWatch.Update();
    return stopWatch.GetSeconds();
}

bool CDmLoader::SetError(int32_t code) {
    return SetErrorText(code, ErrorCodeText(code));
}

// Always returns false, so a failing method can store its error and return in one statement.
bool CDmLoader::SetErrorText(int32_t code, const std::string& text) {
    errorCode = code;
    errorText = text;
    return false;
}

void CDmLoader::LogTraffic(Traffic direction, const std::string& text) {
    // A loader without a task drops the text.
    if (task != nullptr)
        task->LogTraffic(direction, text);
}

void CDmLoader::StartTransfer() {
    stopWatch.Reset();
    bytesRead = 0;
}
