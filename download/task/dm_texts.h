/*
 * Defines the numbers by which a task's state, run mode, goal, stop request and run result are
 * known, and the wording shown for them and written to its log. Status, run mode and goal are also
 * stored as these numbers in the task's registry record, so changing a value changes the meaning
 * of records already saved. The log texts are inline constants, so the many files that include
 * them share one definition.
 */
#pragma once

#include <cstdint>

/// Status, run mode and goal values of a download task, and their display texts.
namespace dm {

// CDmTask::Validate accepts the range from kCreated to kStopped and turns anything else into
// kError. A new status therefore needs a place inside that range and a case in StatusText.
enum Status : int32_t {
    kCreated = 0,
    kWaiting = 1,
    kRunning = 2,
    kZipHeaderLoaded = 3,
    kCompleted = 4,
    kError = 5,
    kStopped = 6,
};
// A stored mode outside these two is loaded as kScheduled.
enum RunMode : int32_t { kImmediate = 0, kScheduled = 1 };
// Unlike the status and the run mode, a goal read from a record is not checked against a range;
// GoalText shows an unlisted one as "Unknown".
enum Goal : int32_t { kLoadFile = 0, kLoadZipHeader = 1, kLoadZipFiles = 2 };
enum StopRequest : int32_t { kNoStop = 0, kStopByUser = 1, kStopByShutdown = 2 };

/// Results of a task run.
enum RunResult : int32_t {
    // Zero is the one result for a goal that was reached; the other outcomes are negative.
    kGoalReached = 0,
    kFailed = -1,
    kStoppedRun = -2,
    kContinueLater = -3,
    kCriticalFailure = -4,
};

const char* StatusText(int32_t status);
const char* RunModeText(int32_t mode);
const char* GoalText(int32_t goal);

} // namespace dm

/// The texts of the task log entries.
namespace dm_log {
inline constexpr const char* kOpeningLocalFile = "Opening local file";
inline constexpr const char* kReadingRemoteFile = "Reading remote file";
inline constexpr const char* kWritingLocalFile = "Writing local file";
inline constexpr const char* kOpeningSession = "Opening session";
inline constexpr const char* kOpeningConnection = "Opening connection";
inline constexpr const char* kSessionOpened = "Session has been opened ok";
inline constexpr const char* kConnectionOpened = "Connection has been opened ok";
inline constexpr const char* kLocalFileExists = "Local file exists. Start from:";
inline constexpr const char* kNoSeek =
    "Seek is not supported by remote server. Reading from start of file.";
inline constexpr const char* kRemoteChanged =
    "Remote file has changed since the last run. Reading from start of file.";
inline constexpr const char* kReceived = "Received:";
inline constexpr const char* kSent = "Sent:";
inline constexpr const char* kCopying = "Copying downloaded file";
inline constexpr const char* kSavingTask = "Saving task";
inline constexpr const char* kStoppedByUser = "Task has been stopped by user";
inline constexpr const char* kComplete = "Task complete";
// Shares its name with the status dm::kZipHeaderLoaded but is a text; the namespace tells them
// apart.
inline constexpr const char* kZipHeaderLoaded = "ZIP header has been loaded";
inline constexpr const char* kContinued = "Task will be continued";
inline constexpr const char* kErrorOccured = "Error occured";
inline constexpr const char* kCritical = "Critical error occured, task will not be retried";
inline constexpr const char* kErased = "Received files have been deleted";
inline constexpr const char* kUnknownOperation = "Unknown operation";
inline constexpr const char* kReadingZipHeader = "Reading ZIP header";
inline constexpr const char* kNotZip = "File is not ZIP archive";
inline constexpr const char* kZipNoSeek =
    "ZIP header cannot be loaded because remote server doesnt support \"seek\" operation. Try "
    "to load whole file.";
inline constexpr const char* kNoFilesSelected = "No files have been selected to download";
inline constexpr const char* kAutoAdded = "Automatically added files:";
inline constexpr const char* kCreatingZip = "Creating ZIP file";
inline constexpr const char* kReadingZipFile = "Reading ZIP file";
inline constexpr const char* kTryBestSite = "Try to choose best site from alternatives";
inline constexpr const char* kOneUrlOnly = "Only one URL entered, choosing best site aborted";
inline constexpr const char* kTestingUrl = "Testing URL";
inline constexpr const char* kBestSiteIs = "Best site is";
// A printf format: it takes a string, two ints and a double, in that order. Changing the text must
// keep these conversions in step with the arguments.
inline constexpr const char* kSiteResult = "Resume supported - %s, transfer speed - %d bps, "
                                           "connection time %d seconds. Mark - %.2f.";
} // namespace dm_log
