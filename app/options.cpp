#include "app/options.h"

#include "app/errors/error_reporting.h"
#include "app/lib_registry.h"
#include "app/password_protector.h"
#include "app/url_helpers.h"
#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/base/text.h"
#include "platform/kernel/file.h"
#include "resources/string_table.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kRunOnStartup = "Run on startup";
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Tarnwick";
constexpr const char* kServicesKey = "System\\CurrentControlSet\\Services";
constexpr const char* kPasswordValue = "DM password";
/// A protected password is longer than its text; it is read with a larger buffer.
constexpr size_t kPasswordBufferSize = 4096;

/// Calls the visitor for every setting in registry order. Flags and numbers go through
/// Flag and Number, the two lists through List, texts through Text and the password
/// through Password.
template <class Visitor> void VisitSettings(COptions& o, Visitor& v) {
    v.Flag(kRunOnStartup, o.runOnStartup);
    v.Flag("Hide on startup", o.hideOnStartup);
    v.Flag("Always on top", o.alwaysOnTop);
    v.Flag("Show Instruction Dialog", o.showInstructionDialog);
    v.Flag("Default browser is Internet Explorer", o.defaultBrowserIe);
    v.Flag("Disable Internet Explorer prefetching", o.disableIePrefetching);
    v.Flag("Disable Netscape prefetching", o.disableNsPrefetching);
    v.Flag("Disable Chromium and Firefox prefetching", o.disableWebPrefetching);
    v.Flag("Prefetch other sites in background tabs", o.prefetchInBackgroundTabs);
    v.Flag("Prefetch only current server URLs", o.sameServerOnly);
    v.Flag("Use robots.txt", o.useRobotsTxt);
    v.Flag("Prompt about Netscape HTTP-handler", o.promptNsHttpHandler);
    v.Flag("Disconnect Stopper enabled", o.disconnectStopperEnabled);
    v.Flag("Modem checking enabled", o.modemCheckingEnabled);
    v.Flag("Modem logging prompt", o.modemLoggingPrompt);
    v.Flag("Use Load Optimizer", o.useLoadOptimizer);
    v.Flag("Use Hosts Optimizer", o.useHostsOptimizer);
    v.Flag("Show ToolBar", o.showToolBar);
    v.Flag("Quit on close", o.quitOnClose);
    v.Flag("Track Navigated History", o.trackNavigatedHistory);
    v.Flag("Save Navigated History", o.saveNavigatedHistory);
    v.Flag("Automatically move to Bookmarks", o.autoMoveToBookmarks);
    v.Flag("Automatically move from Bookmarks", o.autoMoveFromBookmarks);
    v.Flag("How often refresh bookmarks (days)", o.refreshBookmarks);
    v.Flag("Prefetch HTML before images", o.prefetchHtmlBeforeImages);
    v.Number("Max level deep", o.maxLevelDeep);
    v.Number("Max concurrent threads", o.maxConcurrentThreads);
    v.Number("Prefetch task timeout", o.prefetchTaskTimeout);
    v.Number("Disconnect Stopper interval (in minutes)", o.disconnectStopperInterval);
    v.Number("Hosts obsolete period", o.hostsObsoletePeriod);
    v.Text("Hosts file", o.hostsFile);
    v.Number("Hits to move to Bookmarks", o.hitsToMoveToBookmarks);
    v.Number("Idle days to move from bookmarks", o.idleDaysToMoveFromBookmarks);
    v.Number(COptions::kBookmarkRefreshDaysValue, o.bookmarkRefreshDays);
    v.Number("Wait for browser before prefetching", o.waitForBrowser);
    v.Number("Max file size to prefetch (Kb)", o.maxFileSizeKb);
    v.List(o.extensions);
    v.List(o.dontPrefetch);
    v.List(o.actionWords);
    v.Text("DM data directory", o.dmDataDirectory);
    v.Text("DM download directory", o.dmDownloadDirectory);
    v.Text("DM user name", o.dmUserName);
    v.Password(kPasswordValue, o.dmPassword);
    v.Flag("DM alerts", o.dmAlerts);
    v.Flag("DM mark new task as stopped", o.dmMarkNewTaskStopped);
    v.Number("DM max tasks", o.dmMaxTasks);
    v.Number("DM max tasks per server", o.dmMaxTasksPerServer);
    v.Number("DM retry count", o.dmRetryCount);
    v.Number("DM recovery time", o.dmRecoveryTime);
    v.Flag("Passive FTP", o.dmPassiveFtp);
    v.Number("Monitored connection", o.monitoredConnection);
    v.Text("Disconnect Stopper server 1", o.stopperServer1);
    v.Text("Disconnect Stopper server 2", o.stopperServer2);
    v.Text("Disconnect Stopper server 3", o.stopperServer3);
    v.Text("Diagnose known host", o.diagnoseKnownHost);
}

/// Reads every setting; a value that is missing or cannot be read keeps the current one. A
/// stored password that cannot be read or opened is marked to be kept and reported.
struct SettingsReader {
    CLibRegistry& key;
    std::vector<std::string>& unreadable;

    /// Remembers a value that is there but could not be read (of a foreign type).
    void Note(const char* name, bool read) {
        if (!read && key.GetErrorCode() != platform::ERROR_FILE_NOT_FOUND)
            unreadable.push_back(name);
    }
    void Flag(const char* name, uint8_t& flag) {
        if (key.ReadFlag(name, flag))
            return;
        if (name != std::string_view(kRunOnStartup)) {
            Note(name, false);
            return;
        }
        if (key.GetErrorCode() == platform::ERROR_FILE_NOT_FOUND)
            return;
        char text[2048];
        std::snprintf(text, sizeof(text), "%s: error #%d - %s", resources::LoadString(221).c_str(),
                      static_cast<int>(key.GetErrorCode()),
                      SystemErrorText(key.GetErrorCode()).c_str());
        ShowTimedMessage(text, platform::MB_OK, platform::MB_ICONERROR);
    }
    void Number(const char* name, int32_t& number) { Note(name, key.ReadNumber(name, number)); }
    void List(CExtensionList& list) { list.Load(key); }
    void Text(const char* name, std::string& text) { Note(name, key.ReadText(name, text)); }
    void Password(const char* name, std::string& password) {
        state = {};
        std::string stored;
        if (!key.ReadText(name, stored, kPasswordBufferSize)) {
            if (key.GetErrorCode() != platform::ERROR_FILE_NOT_FOUND)
                KeepStored(password, key.GetErrorText());
            return;
        }
        CPasswordProtector protector;
        if (!protector.Unprotect(stored, password))
            KeepStored(password, protector.GetError());
    }

    COptions::PasswordState& state;
    /// Why the stored password could not be read; empty when it could.
    std::string failure;

  private:
    void KeepStored(const std::string& password, const std::string& reason) {
        state = {true, password};
        failure = std::string("Could not open the stored \"") + kPasswordValue + "\": " + reason +
                  ". The stored value is kept as it is until you set a new password in the "
                  "options.";
    }
};

/// Writes every setting; a value that cannot be written is skipped. A password that cannot
/// be protected is not written and is reported.
struct SettingsWriter {
    CLibRegistry& key;

    void Flag(const char* name, uint8_t flag) { key.WriteFlag(name, flag != 0); }
    void Number(const char* name, int32_t number) { key.WriteNumber(name, number); }
    void List(const CExtensionList& list) { list.Save(key); }
    void Text(const char* name, const std::string& text) { key.WriteText(name, text); }
    void Password(const char* name, const std::string& password) {
        bool replacing = state.keepStored;
        if (replacing && password == state.heldInstead)
            return; // what could not be opened is kept, not overwritten by a stand-in
        // The customary default is no secret: it is not stored, and a load finds it as the
        // default. A start that keeps it then opens nothing with the key.
        if (password == COptions::kDefaultDmPassword) {
            if (key.DeleteValue(name) || key.GetErrorCode() == platform::ERROR_FILE_NOT_FOUND)
                state = {};
            else
                failure = std::string("Could not remove the stored \"") + kPasswordValue +
                          "\": " + key.GetErrorText() + ". The stored value is kept as it is.";
            return;
        }
        // Without protection the password is not written at all rather than in clear.
        std::string stored;
        CPasswordProtector protector;
        if (!protector.Protect(password, stored, KeyCreationFor(name, replacing))) {
            failure = std::string("Could not store the \"") + kPasswordValue +
                      "\": " + protector.GetError() + ". The stored value is kept as it is.";
            return;
        }
        if (key.WriteText(name, stored))
            state = {};
    }

    COptions::PasswordState& state;
    /// Why the password could not be stored; empty when it was.
    std::string failure;

  private:
    /// A missing key is made only when no protected password is stored, or when the user
    /// replaces one that could not be opened: any other stored one would never open again.
    CPasswordProtector::KeyCreation KeyCreationFor(const char* name, bool replacing) {
        std::string current;
        if (replacing || !key.ReadText(name, current, kPasswordBufferSize) ||
            !CPasswordProtector::IsProtected(current))
            return CPasswordProtector::KeyCreation::WhenMissing;
        return CPasswordProtector::KeyCreation::Never;
    }
};

void ClampSetting(int32_t& value, int32_t low, int32_t high) {
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
}

/// The program's data files lie below its home, never below whatever directory it happened
/// to be started from.
std::string DefaultDataDirectory() {
    return platform::HomeDir() + "/Data";
}

/// Downloads go where the user keeps them: the desktop's download folder when it is set or
/// exists, else a folder below the program's home.
std::string DefaultDownloadDirectory() {
    const char* xdg = std::getenv("XDG_DOWNLOAD_DIR");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* user = std::getenv("HOME");
    if (user != nullptr && user[0] == '/' && DirectoryExists(std::string(user) + "/Downloads"))
        return std::string(user) + "/Downloads";
    return platform::HomeDir() + "/Download";
}

/// A component class is installed when its ProgID is registered with a CLSID.
bool IsClassRegistered(const std::string& progId) {
    CLibRegistry key;
    return key.OpenRead(platform::HKEY_CLASSES_ROOT, progId + "\\CLSID");
}

/// True when some network service other than the dial-up (ndiswan) adapters carries TCP/IP.
bool HasLanAdapter() {
    CLibRegistry services;
    std::vector<std::string> names;
    if (!services.OpenRead(platform::HKEY_LOCAL_MACHINE, kServicesKey) ||
        !services.EnumSubKeys(names))
        return false;
    for (const auto& name : names) {
        if (platform::ToLowerAscii(name).find("ndiswan") != std::string::npos)
            continue;
        CLibRegistry tcpip;
        if (tcpip.OpenRead(platform::HKEY_LOCAL_MACHINE,
                           std::string(kServicesKey) + "\\" + name + "\\Parameters\\Tcpip"))
            return true;
    }
    return false;
}

void ShowDirectoryError(unsigned id, const std::string& directory, const std::string& reason) {
    std::string text = resources::LoadString(id) + " '" + directory + "': " + reason + "\r\n" +
                       resources::LoadString(178);
    ShowMessage(text, platform::MB_OK | platform::MB_ICONERROR);
}

void ReportRunKeyError(const std::string& reason) {
    ShowMessage(resources::LoadString(192) + ": " + reason,
                platform::MB_OK | platform::MB_ICONERROR);
}

/// Makes sure the directory exists and takes files; resets it to the default below the
/// current directory when it can be neither found nor created.
void ValidateDirectory(std::string& directory, const std::string& fallback, unsigned errorId) {
    if (!DirectoryExists(directory) && !CreateDirectoryPath(directory)) {
        // The default takes the place of a path that cannot be made, and is made itself.
        directory = fallback;
        if (!DirectoryExists(directory))
            CreateDirectoryPath(directory);
    }
    std::string reason;
    if (!TestDirectoryWritable(directory, reason))
        ShowDirectoryError(errorId, directory, reason);
}

} // namespace

COptions::COptions() {
    extensions.ResetToDefault();
    dontPrefetch.ResetToDefault();
    actionWords.ResetToDefault();
    dmPassword = kDefaultDmPassword;
}

void COptions::SetLocation(platform::HKEY rootKey, const std::string& path) {
    root = rootKey;
    subKey = path;
}

void COptions::SetDefaults(LanProbe probe) {
    runOnStartup = 1;
    hideOnStartup = 1;
    alwaysOnTop = 0;
    showInstructionDialog = 1;
    defaultBrowserIe = 1;
    disableIePrefetching = 0;
    disableNsPrefetching = 0;
    disableWebPrefetching = 0;
    prefetchInBackgroundTabs = 0;
    sameServerOnly = 1;
    useRobotsTxt = 0;
    promptNsHttpHandler = 1;
    disconnectStopperEnabled = 1;
    modemCheckingEnabled = probe == LanProbe::kProbe && HasLanAdapter() ? 0 : 1;
    modemLoggingPrompt = 1;
    useLoadOptimizer = 1;
    useHostsOptimizer = 1;
    showToolBar = 1;
    quitOnClose = 0;
    trackNavigatedHistory = 1;
    saveNavigatedHistory = 0;
    autoMoveToBookmarks = 1;
    autoMoveFromBookmarks = 1;
    refreshBookmarks = 1;
    prefetchHtmlBeforeImages = 0;
    maxLevelDeep = 2;
    maxConcurrentThreads = 4;
    prefetchTaskTimeout = 2;
    disconnectStopperInterval = 5;
    hostsObsoletePeriod = 7;
    hostsFile = "/etc/hosts";
    hitsToMoveToBookmarks = 5;
    idleDaysToMoveFromBookmarks = 30;
    bookmarkRefreshDays = 7;
    waitForBrowser = 10;
    maxFileSizeKb = 100;
    extensions.ResetToDefault();
    dontPrefetch.ResetToDefault();
    actionWords.ResetToDefault();
    // A directory the user already chose survives a reset to defaults.
    if (dmDataDirectory.empty())
        dmDataDirectory = DefaultDataDirectory();
    if (dmDownloadDirectory.empty())
        dmDownloadDirectory = DefaultDownloadDirectory();
    dmUserName = "anonymous";
    dmPassword = kDefaultDmPassword;
    dmAlerts = 0;
    dmMarkNewTaskStopped = 0;
    dmMaxTasks = 4;
    dmMaxTasksPerServer = 4;
    dmRetryCount = 3;
    dmRecoveryTime = 60;
    dmPassiveFtp = 1;
    monitoredConnection = kMonitorPpp;
    stopperServer1 = "www.debian.org";
    stopperServer2 = "www.kernel.org";
    stopperServer3 = "www.gnu.org";
    diagnoseKnownHost = "www.debian.org";
}

bool COptions::Load() {
    if (subKey.empty())
        return SetError("The settings have no registry location");
    CLibRegistry key;
    if (!key.Open(root, subKey, true, false))
        return SetError(key.GetErrorText());
    // One read for all settings; should it fail, each is read alone.
    key.ReadAllValues();
    unreadableValues.clear();
    SettingsReader reader{key, unreadableValues, passwordState, {}};
    VisitSettings(*this, reader);
    Validate();
    if (!reader.failure.empty())
        return SetError(reader.failure);
    return true;
}

void COptions::Validate() {
    ClampSetting(maxLevelDeep, 1, 5);
    ClampSetting(maxConcurrentThreads, 1, 32);
    ClampSetting(prefetchTaskTimeout, 1, 60);
    ClampSetting(maxFileSizeKb, 1, 999);
    ClampSetting(waitForBrowser, 1, 60);
    ClampSetting(bookmarkRefreshDays, 1, 999);
    ClampSetting(monitoredConnection, kMonitorPpp, kMonitorDefaultRoute);
    if (dmDataDirectory.empty())
        dmDataDirectory = DefaultDataDirectory();
    if (dmDownloadDirectory.empty())
        dmDownloadDirectory = DefaultDownloadDirectory();
    if (!IsClassRegistered("InternetExplorer.Application") && defaultBrowserIe)
        defaultBrowserIe = 0;
    if (!IsClassRegistered("Netscape.Network.1") && !defaultBrowserIe)
        defaultBrowserIe = 1;
    ValidateDirectory(dmDataDirectory, DefaultDataDirectory(), 177);
    ValidateDirectory(dmDownloadDirectory, DefaultDownloadDirectory(), 243);
    runOnStartup = IsRunEntryPresent() ? 1 : 0;
}

bool COptions::IsRunEntryPresent() {
    CLibRegistry run;
    std::string command;
    if (!run.OpenRead(platform::HKEY_CURRENT_USER, kRunKey) || !run.ReadText(kRunValue, command))
        return false;
    std::string program = platform::ProgramPath();
    return !program.empty() && platform::EqualsNoCase(command, program);
}

bool COptions::Save() {
    if (subKey.empty())
        return SetError("The settings have no registry location");
    CLibRegistry key;
    if (!key.Open(root, subKey, true, false))
        return SetError(key.GetErrorText());
    SettingsWriter writer{key, passwordState, {}};
    VisitSettings(*this, writer);
    key.Close();
    ApplyRunOnStartup();
    if (!writer.failure.empty())
        return SetError(writer.failure);
    return true;
}

void COptions::ApplyRunOnStartup() {
    CLibRegistry run;
    if (!run.Open(platform::HKEY_CURRENT_USER, kRunKey, true, false))
        return ReportRunKeyError(run.GetErrorText());
    if (!runOnStartup) {
        run.DeleteValue(kRunValue);
        return;
    }
    // Without its own path the program cannot name itself in the Run key.
    std::string program = platform::ProgramPath();
    if (program.empty())
        return ReportRunKeyError(platform::ErrorText(platform::GetLastError()));
    if (!run.WriteText(kRunValue, program))
        ReportRunKeyError(run.GetErrorText());
}

void COptions::AssignFrom(const COptions& other) {
    if (&other == this)
        return;
    if (useRobotsTxt != other.useRobotsTxt || !extensions.Equals(other.extensions) ||
        !dontPrefetch.Equals(other.dontPrefetch) || !actionWords.Equals(other.actionWords))
        ++changeCounter;
    platform::HKEY keepRoot = root;
    std::string keepSubKey = subKey;
    uint32_t keepCounter = changeCounter;
    PasswordState keepPasswordState = passwordState;
    CErrorHandler keepError = *this;
    *this = other;
    root = keepRoot;
    subKey = keepSubKey;
    changeCounter = keepCounter;
    passwordState = keepPasswordState;
    static_cast<CErrorHandler&>(*this) = keepError;
    extensions.AssignFrom(other.extensions);
    dontPrefetch.AssignFrom(other.dontPrefetch);
    actionWords.AssignFrom(other.actionWords);
}

COptions& TheOptions() {
    static COptions options;
    return options;
}
