/*
 * Keeps the state of one download and lets the user interface and the worker thread share it. One
 * lock guards the plain fields, while status, stop request and window are atomics that can be read
 * without it. Changes reach the user interface as messages posted to the window, with a heap
 * snapshot or a log notice. A run is ended by setting the stop request and then closing the
 * loader, which frees a blocked worker. File work, waiting and posting are done after the lock is
 * released.
 */
#include "download/task/dm_task.h"

#include "app/options.h"
#include "download/loaders/dm_loader.h"
#include "download/task/dm_claim.h"
#include "download/task/dm_file_name.h"
#include "download/task/dm_local_file.h"
#include "download/task/dm_texts.h"
#include "download/zip/zip_file.h"
#include "platform/base/clock.h"
#include "platform/inet/url/url.h"
#include "platform/kernel/file.h"
#include "platform/window/window.h"

#include <cstdio>
#include <strings.h>

namespace {

// An empty path stays empty; a slash added to it would make it the root directory.
std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

} // namespace

CDmTask::CDmTask() = default;

CDmTask::~CDmTask() = default;

void CDmTask::Init(int32_t number, platform::HWND notifyWindow, const std::string& keyPath) {
    const COptions& options = TheOptions();
    id = number;
    status = dm::kCreated;
    retryCount = static_cast<uint32_t>(options.dmRetryCount);
    recoverySeconds = static_cast<uint32_t>(options.dmRecoveryTime);
    user = options.dmUserName;
    password = options.dmPassword;
    informUser = options.dmAlerts != 0;
    anonymous = true;
    timeToRun = platform::Now();
    window = notifyWindow;
    tasksKeyPath = keyPath;
    // KeyPath appends the number directly, so the prefix has to end in a backslash.
    if (!tasksKeyPath.empty() && tasksKeyPath.back() != '\\')
        tasksKeyPath += '\\';
    // A task with number 0 gets no log and touches no directory. For the others the directory
    // comes first, because opening the log creates the file but not its parent.
    if (id != 0) {
        platform::CreateDirectories(TheOptions().dmDataDirectory);
        log.Open(GetDataPath("log"));
    }
}

std::string CDmTask::GetDataPath(const char* extension) const {
    char name[32];
    // Number 42 with extension "dat" gives "00000042.dat"; KeyPath pads the number the same way.
    std::snprintf(name, sizeof name, "%08d.%s", id, extension);
    return WithSlash(TheOptions().dmDataDirectory) + name;
}

std::string CDmTask::KeyPath() const {
    char name[16];
    std::snprintf(name, sizeof name, "%08d", id);
    return tasksKeyPath + name;
}

void CDmTask::PostNotify(platform::WPARAM wParam, platform::LPARAM lParam) {
    // The handle is read once, so that the test and the post use the same value even when Detach
    // clears it in between.
    const platform::HWND target = window.load();
    if (target != 0)
        platform::PostMessage(target, WM_DM_NOTIFY, wParam, lParam);
}

void CDmTask::PostSnapshot() {
    if (window.load() == 0)
        return;
    // The receiver owns the snapshot once it is posted. When the post fails nobody will receive
    // it, so it is deleted here.
    auto* info = new DmTaskInfo;
    TakeSnapshot(*info);
    if (!platform::PostMessage(window.load(), WM_DM_NOTIFY, dm_notify::kSnapshot,
                               reinterpret_cast<platform::LPARAM>(info)))
        delete info;
}

void CDmTask::TakeSnapshot(DmTaskInfo& info) {
    platform::Lock guard(lock);
    info.IsZipGoal = goal == dm::kLoadZipHeader || goal == dm::kLoadZipFiles;
    info.Anonymous = anonymous;
    info.ChooseBestSite = chooseBestSite;
    info.InformUser = informUser;
    info.Id = id;
    info.Status = status;
    info.RunMode = runMode;
    info.Goal = goal;
    info.CurrentSpeed = static_cast<int32_t>(currentSpeed);
    info.AverageSpeed = static_cast<int32_t>(averageSpeed);
    info.LocalSize = localSize;
    info.RemoteSize = remoteSize;
    info.TargetSize = targetSize;
    info.Attempt = static_cast<int32_t>(attempt);
    info.RetryCount = static_cast<int32_t>(retryCount);
    info.RecoverySeconds = static_cast<int32_t>(recoverySeconds);
    info.RemoteFileTime = remoteFileTime;
    info.TimeToRun = timeToRun;
    info.RunStartTime = runStartTime;
    info.LocalDir = localDir;
    info.LocalFile = localFile;
    info.URL = url;
    info.StatusText = dm::StatusText(status);
    info.GoalText = dm::GoalText(goal);
    info.RunModeText = dm::RunModeText(runMode);
    info.User = user;
    info.Password = password;
}

// Copies the fields a user can edit under one lock; sizes, speeds, attempts and status in the
// snapshot are ignored. The lock is released before the save and the post.
void CDmTask::ApplySnapshot(const DmTaskInfo& info, Notify notify) {
    {
        platform::Lock guard(lock);
        timeToRun = info.TimeToRun;
        localDir = info.LocalDir;
        localFile = info.LocalFile;
        url = info.URL;
        user = info.User;
        // The comparison must come before the assignment below. An unchanged password keeps the
        // sealed one, so editing some other field does not lose a stored password that could not
        // be opened.
        if (info.Password != password)
            sealedPassword.clear();
        password = info.Password;
        anonymous = info.Anonymous;
        chooseBestSite = info.ChooseBestSite;
        runMode = info.RunMode;
        retryCount = static_cast<uint32_t>(info.RetryCount);
        recoverySeconds = static_cast<uint32_t>(info.RecoverySeconds);
        goal = info.Goal;
        informUser = info.InformUser;
    }
    Save();
    if (notify == Notify::Yes)
        PostSnapshot();
}

void CDmTask::SetStatus(int32_t value) {
    // The exchange returns the old value in one step, so when two threads set the same new status
    // only one of them posts a snapshot.
    if (status.exchange(value) != value)
        PostSnapshot();
}

// The accessors return strings by value: a reference would be read after the guard is gone, while
// another thread may be changing the field.
std::string CDmTask::GetUrl() {
    platform::Lock guard(lock);
    return url;
}
void CDmTask::SetUrl(const std::string& value) {
    platform::Lock guard(lock);
    url = value;
}
std::string CDmTask::GetLocalDir() {
    platform::Lock guard(lock);
    return localDir;
}
void CDmTask::SetLocalDir(const std::string& value) {
    platform::Lock guard(lock);
    localDir = value;
}
std::string CDmTask::GetLocalFile() {
    platform::Lock guard(lock);
    return localFile;
}
void CDmTask::SetLocalFile(const std::string& value) {
    platform::Lock guard(lock);
    localFile = value;
}
std::string CDmTask::GetUser() {
    platform::Lock guard(lock);
    return user;
}
void CDmTask::SetUser(const std::string& value) {
    platform::Lock guard(lock);
    user = value;
}
std::string CDmTask::GetPassword() {
    platform::Lock guard(lock);
    return password;
}
void CDmTask::SetPassword(const std::string& value) {
    platform::Lock guard(lock);
    if (value != password)
        sealedPassword.clear(); // a new password replaces the one that could not be opened
    password = value;
}
std::time_t CDmTask::GetTimeToRun() {
    platform::Lock guard(lock);
    return timeToRun;
}
void CDmTask::SetTimeToRun(std::time_t time) {
    platform::Lock guard(lock);
    timeToRun = time;
}
std::time_t CDmTask::GetRemoteFileTime() {
    platform::Lock guard(lock);
    return remoteFileTime;
}
std::string CDmTask::GetLastErrorText() {
    platform::Lock guard(lock);
    return lastErrorText;
}
int32_t CDmTask::GetAttempt() {
    platform::Lock guard(lock);
    return static_cast<int32_t>(attempt);
}
int64_t CDmTask::GetLocalSize() {
    platform::Lock guard(lock);
    return localSize;
}
int64_t CDmTask::GetRemoteSize() {
    platform::Lock guard(lock);
    return remoteSize;
}
void CDmTask::SetRetryCount(uint32_t count) {
    platform::Lock guard(lock);
    retryCount = count;
}
void CDmTask::SetRecoverySeconds(uint32_t seconds) {
    platform::Lock guard(lock);
    recoverySeconds = seconds;
}
void CDmTask::SetRunMode(int32_t mode) {
    platform::Lock guard(lock);
    runMode = mode;
}
void CDmTask::SetGoal(int32_t value) {
    platform::Lock guard(lock);
    goal = value;
}
void CDmTask::SetAnonymous(bool on) {
    platform::Lock guard(lock);
    anonymous = on;
}
void CDmTask::SetInformUser(bool on) {
    platform::Lock guard(lock);
    informUser = on;
}
void CDmTask::SetChooseBestSite(bool on) {
    platform::Lock guard(lock);
    chooseBestSite = on;
}
bool CDmTask::GetChooseBestSite() {
    platform::Lock guard(lock);
    return chooseBestSite;
}

void CDmTask::GetZipMembers(CZipFileInfoArray& members) {
    platform::Lock guard(lock);
    members = zipMembers;
}

void CDmTask::SetZipMembers(const CZipFileInfoArray& members) {
    bool changed;
    {
        platform::Lock guard(lock);
        zipMembers = members;
        const std::vector<std::string> chosen = members.ChosenNames();
        // Compared before zipSelected is overwritten. When the same names are chosen again, the
        // size and the data already received are kept.
        changed = chosen != zipSelected;
        zipSelected = chosen;
        goal = dm::kLoadZipFiles;
        if (changed)
            localSize = 0;
    }
    // The data file holds the earlier choice's members one after another: kept, it would
    // be read as the start of the new choice's.
    if (changed && !IsWorkerRunning())
        TruncateFile(GetDataPath("dat"));
}

bool CDmTask::ReadZipHeader(CZipFileInfoArray& members, std::string& problem) {
    CZipFile zip;
    // The archive header is read without the lock, into a local object; the lock is taken below
    // only for the stored choice. On failure the caller gets an empty list and the reason.
    if (zip.LoadFromFile(GetDataPath("zh")) != CZipFile::kComplete) {
        problem = zip.GetErrorText();
        members.Clear();
        return false;
    }
    zip.ListMembers(members);
    platform::Lock guard(lock);
    members.ChooseNames(zipSelected);
    return true;
}

void CDmTask::LoadZipMembers() {
    {
        platform::Lock guard(lock);
        // The goal is checked in its own block, so that the lock is free while the header file is
        // read.
        if (goal != dm::kLoadZipHeader && goal != dm::kLoadZipFiles) {
            zipMembers.Clear(); // a task that loads a whole file has no archive header
            return;
        }
    }
    CZipFileInfoArray members;
    std::string problem;
    ReadZipHeader(members, problem); // a missing or unreadable header leaves the list empty
    platform::Lock guard(lock);
    zipMembers = members;
}

CDmTaskUrlArray CDmTask::GetAlternativeUrls() {
    platform::Lock guard(lock);
    // The task's URL goes into the stored list itself, not just into the returned copy.
    if (!url.empty())
        alternativeUrls.Add(url);
    return alternativeUrls;
}

void CDmTask::SetAlternativeUrls(const CDmTaskUrlArray& urls, const std::string& defaultUrl) {
    platform::Lock guard(lock);
    alternativeUrls.CopyFrom(urls);
    if (!defaultUrl.empty())
        url = defaultUrl;
}

std::string CDmTask::GetResultPath() {
    platform::Lock guard(lock);
    // A task named only by its file saves to the download folder too, never to wherever
    // the program happens to run.
    if (localFile.empty() || localDir.empty()) {
        // The directory and the name chosen here stay in the task, so later calls return the same
        // path. A missing name also replaces a directory that was already set.
        localDir = TheOptions().dmDownloadDirectory;
        platform::CreateDirectories(localDir);
    }
    if (localFile.empty()) {
        char fallback[32];
        std::snprintf(fallback, sizeof fallback, "%d.dat", id);
        // Task 7 without a URL gets "7.dat"; with one, the name comes from the URL and "7.dat" is
        // the fallback.
        localFile = url.empty() ? fallback : MakeSafeFileName(FileNameOfUrl(url), fallback);
    }
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "%d.dat", id);
    // The stored name may come from anywhere (a server, an edited record): it names a file
    // inside the directory and nothing else.
    return WithSlash(localDir) + MakeSafeFileName(localFile, fallback);
}

// Returns false so that a caller can store the reason and fail in one statement. It takes the lock
// itself; ParseUrl calls it outside its own locked blocks.
bool CDmTask::StoreError(const std::string& text) {
    platform::Lock guard(lock);
    lastErrorText = text;
    return false;
}

bool CDmTask::ParseUrl(const std::string& value) {
    platform::UrlComponents parts;
    {
        platform::Lock guard(lock);
        url = value;
        // Server and path are emptied before the parse, so a refused URL does not leave the
        // previous target in place. The new URL is stored even when it is refused.
        serverName.clear();
        objectPath.clear();
    }
    if (!platform::CrackUrl(value, parts))
        return StoreError("Invalid URL");
    if (parts.scheme != platform::INTERNET_SCHEME_HTTP &&
        parts.scheme != platform::INTERNET_SCHEME_HTTPS &&
        parts.scheme != platform::INTERNET_SCHEME_FTP)
        return StoreError("Service specified in URL not currently supported");
    // A request needs a path, so a URL with just a host asks for "/".
    std::string path = parts.urlPath.empty() ? "/" : parts.urlPath;
    if (parts.scheme == platform::INTERNET_SCHEME_FTP) {
        // The FTP path goes into commands as it is: a line end or a zero byte in it would
        // let the URL add commands of its own.
        path = DecodeUrlEscapes(path);
        // The length 3 is needed: without it the string would end before the zero byte, and that
        // byte would not be searched for.
        if (path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return StoreError("Invalid URL");
    }
    platform::Lock guard(lock);
    serverName = parts.hostName;
    serverPort = static_cast<uint16_t>(parts.port);
    objectPath = path;
    // For HTTP the query is kept and the fragment cut: "?a=1#top" adds "?a=1". Without a '#' the
    // whole text is added. For FTP "/pub/a.zip" becomes "pub/a.zip".
    if (parts.scheme != platform::INTERNET_SCHEME_FTP)
        objectPath += parts.extraInfo.substr(0, parts.extraInfo.find('#'));
    else
        objectPath.erase(0, 1); // an FTP URL's path is relative to the login directory
    isFtp = parts.scheme == platform::INTERNET_SCHEME_FTP;
    isHttps = parts.scheme == platform::INTERNET_SCHEME_HTTPS;
    return true;
}

std::string CDmTask::GetServerKey() {
    platform::UrlComponents parts;
    if (!platform::CrackUrl(GetUrl(), parts))
        return {};
    if (parts.scheme != platform::INTERNET_SCHEME_HTTP &&
        parts.scheme != platform::INTERNET_SCHEME_HTTPS)
        return {};
    std::string key = parts.hostName;
    // Port 80 is left out, so host "h" gives "h" on port 80 and "h:443" on port 443, and the two
    // count as different servers. FTP and unreadable URLs give an empty key.
    if (parts.port != 80)
        key += ":" + std::to_string(parts.port);
    return key;
}

void CDmTask::ResetAttempts() {
    platform::Lock guard(lock);
    attempt = 0;
}

bool CDmTask::RegisterFailure() {
    bool allowed;
    {
        platform::Lock guard(lock);
        ++attempt;
        // The first run is not a retry: with retryCount 3, failures one to three return true and
        // the fourth returns false. With 0 the first failure is final.
        allowed = attempt <= retryCount;
        // Starts the recovery pause that IsReadyToRun checks.
        lastFailureTime = platform::Now();
    }
    SaveAttemptInfo();
    return allowed;
}

bool CDmTask::IsReadyToRun() {
    if (status != dm::kWaiting)
        return false;
    platform::Lock guard(lock);
    const std::time_t now = platform::Now();
    // The start time counts only in scheduled mode; in other modes it is ignored.
    if (runMode == dm::kScheduled && now < timeToRun)
        return false;
    if (lastFailureTime != 0) {
        // With recoverySeconds 30 and a failure at second 100, the task is held back up to second
        // 129 and is ready at 130. The failure time is then cleared, so the pause is served once
        // per failure.
        if (now - lastFailureTime < static_cast<std::time_t>(recoverySeconds))
            return false;
        lastFailureTime = 0;
    }
    return true;
}

void CDmTask::UpdateSpeed() {
    bool changed = false;
    {
        platform::Lock guard(lock);
        if (loader)
            currentSpeed = loader->GetSpeed();
        runWatch.Update();
        const uint32_t seconds = runWatch.GetSeconds();
        // Below one full second there is no average, which also avoids a division by zero. A
        // receivedThisRun of 10000 after 4 seconds gives 2500.
        if (seconds >= 1) {
            const auto speed = static_cast<uint32_t>(receivedThisRun / seconds);
            // Only a new average leads to a snapshot; a change in the current speed alone posts
            // nothing.
            changed = speed != averageSpeed;
            averageSpeed = speed;
        }
    }
    if (changed)
        PostSnapshot();
}

void CDmTask::Stop(bool shutdown) {
    std::shared_ptr<CDmLoader> current;
    {
        platform::Lock guard(lock);
        if (shutdown) {
            const int32_t now = status;
            // A run cut off by shutdown is to wait again at the next start, while a task in
            // another state keeps that state. The status itself is not changed here, only the
            // value noted for after the stop.
            statusAfterStop = now == dm::kRunning ? dm::kWaiting : now;
            stopRequest = dm::kStopByShutdown;
        } else {
            statusAfterStop = dm::kStopped;
            stopRequest = dm::kStopByUser;
        }
        // The shared pointer is copied so that the loader stays alive while it is closed outside
        // the lock, even if the task drops its own pointer meanwhile.
        current = loader;
    }
    // Closing the connections makes a worker blocked in a read return at once.
    if (current)
        current->Close();
}

void CDmTask::Resume() {
    const int32_t now = status;
    if (now == dm::kWaiting || now == dm::kRunning || now == dm::kCompleted)
        return;
    // Attempts and stop request are cleared before the status becomes Waiting, because from then
    // on the task can be picked to run and an old stop request would still count. The time of the
    // last failure is kept, so its recovery pause still applies.
    ResetAttempts();
    stopRequest = dm::kNoStop;
    SetStatus(dm::kWaiting);
}

bool CDmTask::IsWorkerRunning() {
    platform::Lock guard(lock);
    return worker && worker->IsRunning();
}

void CDmTask::ReapWorker() {
    std::shared_ptr<platform::Thread> ended;
    {
        platform::Lock guard(lock);
        // A running worker is left alone, so this can be called at any time.
        if (!worker || worker->IsRunning())
            return;
        ended = std::move(worker);
    }
    // Destroyed outside the lock: the thread's end is joined here.
}

void CDmTask::EndWorker() {
    std::shared_ptr<platform::Thread> thread;
    std::shared_ptr<CDmLoader> current;
    {
        platform::Lock guard(lock);
        // Only copies are taken, and the wait below runs without the lock: the worker needs that
        // lock in the task's methods and could not finish while it was held here.
        thread = worker;
        current = loader;
    }
    if (!thread)
        return;
    if (thread->IsRunning()) {
        // The request is set before the connections are closed, so that a worker whose read
        // returns early already finds it.
        stopRequest = dm::kStopByShutdown;
        if (current)
            current->Close();
        if (!thread->Wait(1000))
            thread->ForceEnd();
    }
    platform::Lock guard(lock);
    // The lock was free during the wait, so the field may hold another thread by now; only the one
    // ended here is dropped.
    if (worker == thread)
        worker.reset();
}

void CDmTask::EraseReceived() {
    // The worker ends first, so that it does not add to the data file or the counters while they
    // are reset.
    EndWorker();
    log.Clear();
    // Written after the log is cleared, which makes it the first entry of the emptied log.
    LogInfo(dm_log::kErased);
    TruncateFile(GetDataPath("dat"));
    {
        platform::Lock guard(lock);
        // The stored names and the flags in the member list carry the same choice, so both are
        // cleared together; the list itself stays.
        zipSelected.clear();
        zipMembers.ChooseNames({});
        receivedThisRun = 0;
        currentSpeed = 0;
        averageSpeed = 0;
        attempt = 0;
        localSize = 0;
        remoteSize = 0;
        targetSize = 0;
        remoteFileTime = 0;
        runStartTime = 0;
        serverPort = 0;
        lastErrorCode = 0;
        stopRequest = 0;
        lastFailureTime = 0;
    }
    // Set directly, with the snapshot posted in any case: SetStatus would post nothing if the task
    // was already in this state, although the counters have changed.
    status = dm::kCreated;
    PostSnapshot();
}

void CDmTask::Detach() {
    // Only the process that runs a task has news of it; another copy may be older than
    // the record.
    if (IsClaimedHere())
        Save();
    // From here on PostNotify and PostSnapshot find no window and do nothing.
    window = 0;
}

void CDmTask::LogNote(const std::string& text) {
    // The log has its own mutex, so the task's lock is not needed here.
    log.Write(CDmLog::Type::Info, text);
    PostNotify(dm_notify::kLogChanged, 0);
}

void CDmTask::LogInfo(const char* text, const std::string& detail, const std::string& extra) {
    std::string entry = text != nullptr ? text : "";
    if (!detail.empty()) {
        // A text that already ends in a colon gets no second one: "Host:" with "a" gives "Host:a",
        // while "Host" gives "Host: a".
        if (entry.empty() || entry.back() != ':')
            entry += ": ";
        entry += detail;
    }
    entry += extra;
    LogNote(entry);
}

void CDmTask::LogError(const char* text, const std::string& detail, const std::string& extra) {
    std::string entry = text != nullptr ? text : dm_log::kUnknownOperation;
    if (!detail.empty())
        entry += " - " + detail;
    entry += extra;
    {
        platform::Lock guard(lock);
        // Only the detail is kept as the last error: "Connect" with "timed out" logs "Connect -
        // timed out" and stores "timed out". A call without detail empties the stored text.
        lastErrorText = detail;
    }
    log.Write(CDmLog::Type::Error, entry);
    PostNotify(dm_notify::kLogChanged, 0);
}

void CDmTask::LogTraffic(int direction, const std::string& text) {
    // Direction 1 means received and any other value sent. The text is passed as the extra part,
    // so just a space, and no colon, is put before it.
    LogInfo(direction == 1 ? dm_log::kReceived : dm_log::kSent, {}, " " + text);
}
