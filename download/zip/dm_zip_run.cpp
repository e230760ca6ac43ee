/*
 * Carries out a task's two ZIP jobs over a CDmLoader, with CZipFile doing the parsing and the
 * arithmetic of ranges. The header job feeds windows read from the archive's end into the parser
 * until it is satisfied, then saves those bytes and publishes the member list. The selection job
 * needs that saved header: it loads it, asks for the next range by the data file's length, appends
 * what arrives and builds the directory once no range is left. The task's fields are touched under
 * task.lock, which is released before logging or posting progress.
 */
#include "download/zip/dm_zip_run.h"

#include "app/options.h"
#include "download/loaders/dm_loader.h"
#include "download/task/dm_local_file.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/zip/zip_file.h"
#include "platform/base/clock.h"
#include "platform/kernel/file.h"

#include <algorithm>
#include <cstring>

namespace {

/// The first window of the tail; it grows to what the end record says is missing.
constexpr int64_t kFirstWindow = 4096;
// Upper bound of one read, so that the loops can notice a stop and report progress between blocks.
constexpr size_t kBlock = 64 * 1024;
constexpr uint32_t kSnapshotPeriodMs = 250;

} // namespace

bool CDmZipRun::Stopping() const {
    return task.IsStopRequested();
}

std::string CDmZipRun::RemotePath() const {
    platform::Lock guard(task.lock);
    return task.objectPath;
}

// Posts at most once per kSnapshotPeriodMs unless forced: a call 100 ms after the last post
// returns at once. Forcing is for stage changes, whose figures could otherwise fall inside the
// period and not be shown.
void CDmZipRun::Progress(bool force) {
    if (!force && platform::TickCount() - lastPost < kSnapshotPeriodMs)
        return;
    lastPost = platform::TickCount();
    task.UpdateSpeed();
    task.PostSnapshot();
}

// Turns a loader failure into a run result. A call that failed while a stop was requested counts
// as a stopped run and logs no error.
int32_t CDmZipRun::FailRemote(CDmLoader& loader) {
    if (Stopping())
        return dm::kStoppedRun;
    task.LogError(dm_log::kReadingRemoteFile, loader.GetErrorText());
    return dm::kFailed;
}

// Opens the local file before asking the server anything, so a local failure costs no transfer,
// then widens a window at the archive's end until CZipFile holds the whole directory. No archive
// bytes are written until TakeHeader has accepted the result.
int32_t CDmZipRun::LoadHeader(CDmLoader& loader) {
    task.LogInfo(dm_log::kOpeningLocalFile);
    const std::string zhPath = task.GetDataPath("zh");
    platform::CreateDirectories(TheOptions().dmDataDirectory);
    CDmLocalFile file;
    uint64_t length = 0;
    if (!file.Open(zhPath, true, length)) {
        task.LogError(dm_log::kOpeningLocalFile, file.GetErrorText(), " " + zhPath);
        return dm::kFailed;
    }
    task.LogInfo(dm_log::kReadingRemoteFile);
    int64_t remoteSize = 0;
    if (!loader.QuerySize(RemotePath(), remoteSize))
        return FailRemote(loader);
    {
        platform::Lock guard(task.lock);
        task.remoteSize = remoteSize;
        task.remoteFileTime = loader.GetRemoteTime();
    }
    // Windows are measured back from the end, so without a size there is nowhere to start.
    if (remoteSize <= 0) {
        task.LogError(dm_log::kReadingZipHeader, "The server does not tell the file's size");
        return dm::kCriticalFailure;
    }
    CZipFile zip;
    int64_t held = 0; // bytes of the tail already fed, counted from the end
    int64_t window = std::min(kFirstWindow, remoteSize);
    for (;;) {
        if (Stopping())
            return dm::kStoppedRun;
        std::vector<uint8_t> bytes;
        // Only the part in front of the held bytes is read: for an archive of 1000000 bytes the
        // first call covers 995904 to 1000000, and a window of 65557 then covers 934443 to 995904.
        const int32_t read = ReadWindow(loader, remoteSize - window, remoteSize - held, bytes);
        if (read != dm::kGoalReached)
            return read;
        const int result = zip.Feed(bytes.data(), bytes.size());
        held = window;
        if (result == CZipFile::kComplete)
            return TakeHeader(zip, file, remoteSize);
        // An incomplete result with the whole archive held cannot improve, so it fails like a
        // wrong one.
        if (result != CZipFile::kIncomplete || held >= remoteSize) {
            task.LogError(dm_log::kNotZip, zip.GetErrorText());
            return zip.IsUnsupported() ? dm::kCriticalFailure : dm::kFailed;
        }
        // What the end record says is missing is fetched at once; while it is not known
        // the window doubles.
        const int64_t wanted = static_cast<int64_t>(zip.BytesWanted());
        // With no end record in the first 4096 bytes the parser wants 61461 more, which gives a
        // window of 65557; the minimum keeps it inside a shorter archive.
        window = std::min(remoteSize, wanted > 0 ? held + wanted : 2 * held);
    }
}

// Reads the bytes from `start` up to but not including `end`. A short answer is a failure, because
// CZipFile::Feed joins the windows and a hole would shift the positions in the tail.
int32_t CDmZipRun::ReadWindow(CDmLoader& loader, int64_t start, int64_t end,
                              std::vector<uint8_t>& out) {
    {
        platform::Lock guard(task.lock);
        task.targetSize = task.remoteSize - start;
    }
    task.LogInfo(dm_log::kReadingZipHeader, std::to_string(end - start) + " bytes");
    bool resume = false;
    loader.SetRangeEnd(end);
    if (!loader.Reopen(RemotePath(), start, resume))
        return FailRemote(loader);
    // Data sent from the file's beginning would be taken for its tail. With a start of 0 the
    // beginning is what is wanted, so no resume is needed.
    if (start > 0 && !resume) {
        task.LogError(dm_log::kZipNoSeek);
        return dm::kCriticalFailure;
    }
    out.resize(static_cast<size_t>(end - start));
    size_t done = 0;
    while (done < out.size()) {
        const long count = loader.Read(out.data() + done, std::min(kBlock, out.size() - done));
        if (Stopping())
            return dm::kStoppedRun;
        if (count < 0)
            return FailRemote(loader);
        if (count == 0)
            break;
        done += static_cast<size_t>(count);
        {
            platform::Lock guard(task.lock);
            task.receivedThisRun += static_cast<uint64_t>(count);
        }
        Progress(false);
    }
    if (done < out.size()) {
        task.LogError(dm_log::kReadingRemoteFile, "The server ended the data early");
        return dm::kFailed;
    }
    {
        // Counted from `start` to the archive's end, so earlier windows are included and the
        // figure equals targetSize once the window is done.
        platform::Lock guard(task.lock);
        task.localSize = task.remoteSize - start;
    }
    Progress(true);
    return dm::kGoalReached;
}

// Accepts the directory only when its own account of the archive adds up to the server's size. The
// whole tail is saved, not just the directory, since LoadSelected parses it again starting from
// the end record.
int32_t CDmZipRun::TakeHeader(CZipFile& zip, CDmLocalFile& file, int64_t remoteSize) {
    if (!zip.CheckSize(static_cast<uint64_t>(remoteSize))) {
        task.LogError(dm_log::kNotZip, zip.GetErrorText());
        return dm::kFailed;
    }
    const std::vector<uint8_t>& tail = zip.Tail();
    if (!file.Truncate(0) || !file.Append(tail.data(), tail.size())) {
        task.LogError(dm_log::kWritingLocalFile, file.GetErrorText(), " " + file.GetPath());
        return dm::kFailed;
    }
    file.Close();
    CZipFileInfoArray members;
    zip.ListMembers(members);
    // The old selection goes together with the list it belonged to, under one lock.
    platform::Lock guard(task.lock);
    task.zipMembers = members;
    task.zipSelected.clear();
    return dm::kGoalReached;
}

// The data file's length serves as the record of progress: each pass asks NextRange what follows
// it, so a run that was cut off goes on where the last one stopped. A file that already holds
// every chosen span goes to Finish without a connection.
int32_t CDmZipRun::LoadSelected(CDmLoader& loader) {
    CZipFileInfoArray members;
    task.GetZipMembers(members);
    if (members.ChosenCount() == 0) {
        task.LogError(dm_log::kNoFilesSelected);
        return dm::kFailed;
    }
    task.LogInfo(dm_log::kOpeningLocalFile);
    const std::string path = task.GetDataPath("dat");
    platform::CreateDirectories(TheOptions().dmDataDirectory);
    CDmLocalFile file;
    uint64_t length = 0;
    if (!file.Open(path, false, length)) {
        task.LogError(dm_log::kOpeningLocalFile, file.GetErrorText(), " " + path);
        return dm::kFailed;
    }
    {
        platform::Lock guard(task.lock);
        task.localSize = static_cast<int64_t>(length);
    }
    CZipFile zip;
    if (zip.LoadFromFile(task.GetDataPath("zh")) != CZipFile::kComplete) {
        task.LogError(dm_log::kReadingZipHeader, zip.GetErrorText());
        return dm::kFailed;
    }
    // The flags must be final before the first NextRange, because the file's length is mapped onto
    // the sequence of marked spans.
    zip.MarkChosen(members);
    const size_t added = zip.AddGapMembers();
    if (added > 0)
        task.LogInfo(dm_log::kAutoAdded, std::to_string(added));
    bool first = true;
    for (;;) {
        uint64_t offset = 0, size = 0;
        const int range = zip.NextRange(file.Length(), offset, size);
        if (range == CZipFile::kRangeDone)
            return Finish(file, zip);
        if (range != CZipFile::kRangeFound) {
            task.LogError(dm_log::kReadingZipFile);
            return dm::kFailed;
        }
        const int32_t opened = OpenRange(loader, offset, size, first, zip);
        if (opened != dm::kGoalReached)
            return opened;
        first = false;
        const int32_t read = ReadRange(loader, file, size);
        if (read != dm::kGoalReached)
            return read;
    }
}

// Positions the loader at `offset` and checks that it serves the same archive. Ending with
// kContinueLater loses nothing, as the ranges appended so far count through the data file's
// length.
int32_t CDmZipRun::OpenRange(CDmLoader& loader, uint64_t offset, uint64_t length, bool first,
                             const CZipFile& zip) {
    bool ftp;
    {
        platform::Lock guard(task.lock);
        ftp = task.isFtp;
    }
    // An FTP transfer cannot be cut short and reused: each range gets a run of its own.
    if (!first && ftp)
        return dm::kContinueLater;
    if (first)
        task.LogInfo(dm_log::kReadingRemoteFile);
    loader.SetRangeEnd(static_cast<int64_t>(offset + length));
    bool resume = false;
    const bool ok = first ? loader.OpenAt(RemotePath(), static_cast<int64_t>(offset), resume)
                          : loader.Reopen(RemotePath(), static_cast<int64_t>(offset), resume);
    if (!ok)
        return FailRemote(loader);
    if (!resume) {
        task.LogError(dm_log::kReadingRemoteFile, "Seek not supported by remote server");
        return dm::kCriticalFailure;
    }
    // Ranges taken from another file than the one whose header was read would make a
    // damaged archive.
    const auto size = static_cast<uint64_t>(loader.GetRemoteSize());
    // A remote size of 0 is let through unchecked; any other must equal the size the saved header
    // implies.
    if (size != 0 && size != zip.ArchiveSize()) {
        task.LogError(dm_log::kReadingRemoteFile,
                      "The remote file has changed since its ZIP header was loaded; load the "
                      "header again");
        return dm::kCriticalFailure;
    }
    if (first) {
        platform::Lock guard(task.lock);
        task.remoteSize = static_cast<int64_t>(zip.ArchiveSize());
        task.targetSize = static_cast<int64_t>(zip.ChosenSpanTotal());
        task.remoteFileTime = loader.GetRemoteTime();
    }
    Progress(true);
    return dm::kGoalReached;
}

// Appends `length` bytes to the data file. After a failure the blocks already appended stay, and
// the next run goes on behind them.
int32_t CDmZipRun::ReadRange(CDmLoader& loader, CDmLocalFile& file, uint64_t length) {
    std::vector<char> buffer(kBlock);
    uint64_t left = length;
    while (left > 0) {
        // Limited to what is left, since surplus bytes would shift the spans that follow in the
        // data file.
        const long count = loader.Read(buffer.data(), std::min<uint64_t>(left, buffer.size()));
        if (Stopping())
            return dm::kStoppedRun;
        if (count < 0)
            return FailRemote(loader);
        if (count == 0) {
            task.LogError(dm_log::kReadingRemoteFile, "The server ended the data early");
            return dm::kFailed;
        }
        const bool written = file.Append(buffer.data(), static_cast<size_t>(count));
        {
            platform::Lock guard(task.lock);
            task.receivedThisRun += static_cast<uint64_t>(count);
            task.localSize = static_cast<int64_t>(file.Length());
        }
        if (!written) {
            task.LogError(dm_log::kWritingLocalFile, file.GetErrorText(), " " + file.GetPath());
            return dm::kFailed;
        }
        left -= static_cast<uint64_t>(count);
        Progress(false);
    }
    return dm::kGoalReached;
}

// Closes the file first because BuildZip opens the same path by itself. localSize is then set to
// the sum of the spans, without the new directory, to match the targetSize of OpenRange.
int32_t CDmZipRun::Finish(CDmLocalFile& file, const CZipFile& zip) {
    const std::string path = file.GetPath();
    file.Close();
    std::string error;
    if (BuildZip(path, zip, error) != 0) {
        task.LogError(dm_log::kCreatingZip, error);
        return dm::kFailed;
    }
    {
        platform::Lock guard(task.lock);
        task.localSize = static_cast<int64_t>(zip.ChosenSpanTotal());
    }
    Progress(true);
    return dm::kGoalReached;
}
