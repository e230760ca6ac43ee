#pragma once

#include "app/action_word_list.h"
#include "app/errors/error_handler.h"
#include "app/extension_list.h"
#include "platform/registry/registry.h"

#include <cstdint>
#include <string>
#include <vector>

/// Every user setting of the program, with its default, range and place in the registry.
/// One live instance (TheOptions()); the options dialog edits a copy and assigns it back.
class COptions : public CErrorHandler {
  public:
    COptions();

    void SetLocation(platform::HKEY root, const std::string& subKey);
    /// What "Modem checking enabled" defaults to depends on whether the machine has a LAN
    /// adapter. A process that never watches a line (twdl) and never saves the settings
    /// passes kSkip and saves its every start that look.
    enum class LanProbe { kProbe, kSkip };
    void SetDefaults(LanProbe probe = LanProbe::kProbe);
    bool Load();
    void Validate();
    bool Save();
    void AssignFrom(const COptions& other);
    uint32_t GetChangeCounter() const { return changeCounter; }
    /// The stored values that the last Load found but could not read (a foreign type);
    /// they kept their defaults.
    const std::vector<std::string>& GetUnreadableValues() const { return unreadableValues; }

    /// What the last load found under "DM password" when it could not be read or opened
    /// (key file missing or refused, another key, value damaged). Saves then leave the
    /// stored value as it is until the user sets a new password, so putting the key back
    /// brings the password back.
    struct PasswordState {
        bool keepStored = false;
        /// `dmPassword` right after that load; any other value is one the user set.
        std::string heldInstead;
    };

    /// The customary anonymous-FTP password, the default of "DM password".
    static constexpr const char* kDefaultDmPassword = "anonymous@example.com";
    /// Value name under which the bookmark refresh interval is kept.
    static constexpr const char* kBookmarkRefreshDaysValue = "Bookmark refresh interval (days)";

    // Settings, in their registry order. Flags are bytes (0 or 1), numbers signed 32-bit.
    uint8_t runOnStartup = 1;                 // "Run on startup"
    uint8_t hideOnStartup = 1;                // "Hide on startup"
    uint8_t alwaysOnTop = 0;                  // "Always on top"
    uint8_t showInstructionDialog = 1;        // "Show Instruction Dialog"
    uint8_t defaultBrowserIe = 1;             // "Default browser is Internet Explorer"
    uint8_t disableIePrefetching = 0;         // "Disable Internet Explorer prefetching"
    uint8_t disableNsPrefetching = 0;         // "Disable Netscape prefetching"
    uint8_t disableWebPrefetching = 0;        // "Disable Chromium and Firefox prefetching"
    uint8_t prefetchInBackgroundTabs = 0;     // "Prefetch other sites in background tabs"
    uint8_t sameServerOnly = 1;               // "Prefetch only current server URLs"
    uint8_t useRobotsTxt = 0;                 // "Use robots.txt"
    uint8_t promptNsHttpHandler = 1;          // "Prompt about Netscape HTTP-handler"
    uint8_t disconnectStopperEnabled = 1;     // "Disconnect Stopper enabled"
    uint8_t modemCheckingEnabled = 1;         // "Modem checking enabled"
    uint8_t modemLoggingPrompt = 1;           // "Modem logging prompt"
    uint8_t useLoadOptimizer = 1;             // "Use Load Optimizer"
    uint8_t useHostsOptimizer = 1;            // "Use Hosts Optimizer"
    uint8_t showToolBar = 1;                  // "Show ToolBar"
    uint8_t quitOnClose = 0;                  // "Quit on close"
    uint8_t trackNavigatedHistory = 1;        // "Track Navigated History"
    uint8_t saveNavigatedHistory = 0;         // "Save Navigated History"
    uint8_t autoMoveToBookmarks = 1;          // "Automatically move to Bookmarks"
    uint8_t autoMoveFromBookmarks = 1;        // "Automatically move from Bookmarks"
    uint8_t refreshBookmarks = 1;             // "How often refresh bookmarks (days)"
    uint8_t prefetchHtmlBeforeImages = 0;     // "Prefetch HTML before images"
    int32_t maxLevelDeep = 2;                 // "Max level deep", 1..5
    int32_t maxConcurrentThreads = 4;         // "Max concurrent threads", 1..32
    int32_t prefetchTaskTimeout = 2;          // "Prefetch task timeout" (minutes), 1..60
    int32_t disconnectStopperInterval = 5;    // "Disconnect Stopper interval (in minutes)"
    int32_t hostsObsoletePeriod = 7;          // "Hosts obsolete period" (days)
    std::string hostsFile = "/etc/hosts";     // "Hosts file"
    int32_t hitsToMoveToBookmarks = 5;        // "Hits to move to Bookmarks"
    int32_t idleDaysToMoveFromBookmarks = 30; // "Idle days to move from bookmarks"
    int32_t bookmarkRefreshDays = 7;          // "Bookmark refresh interval (days)", 1..999
    int32_t waitForBrowser = 10;              // "Wait for browser before prefetching" (s), 1..60
    int32_t maxFileSizeKb = 100;              // "Max file size to prefetch (Kb)", 1..999
    CExtensionList extensions;                // "Extensions"
    CDontPrefetchList dontPrefetch;           // "Dont Prefetch From Here"
    CActionWordList actionWords;              // "Dont Prefetch Links Naming"
    std::string dmDataDirectory;              // "DM data directory"
    std::string dmDownloadDirectory;          // "DM download directory"
    std::string dmUserName = "anonymous";     // "DM user name"
    std::string dmPassword;                   // "DM password" (stored protected)
    uint8_t dmAlerts = 0;                     // "DM alerts"
    uint8_t dmMarkNewTaskStopped = 0;         // "DM mark new task as stopped"
    int32_t dmMaxTasks = 4;                   // "DM max tasks"
    int32_t dmMaxTasksPerServer = 4;          // "DM max tasks per server"
    int32_t dmRetryCount = 3;                 // "DM retry count"
    int32_t dmRecoveryTime = 60;              // "DM recovery time"
    /// Data connections opened by the client (EPSV, then PASV), which works behind address
    /// translation; off: the server connects back to a port of ours (PORT).
    uint8_t dmPassiveFtp = 1;                 // "Passive FTP"
    /// Which interfaces the connection monitor watches: kMonitorPpp or kMonitorDefaultRoute.
    int32_t monitoredConnection = 0;          // "Monitored connection", 0..1
    /// The web servers the disconnect stopper connects to in turn (port 80).
    std::string stopperServer1 = "www.debian.org";  // "Disconnect Stopper server 1"
    std::string stopperServer2 = "www.kernel.org";  // "Disconnect Stopper server 2"
    std::string stopperServer3 = "www.gnu.org";     // "Disconnect Stopper server 3"
    /// A name the public name service always resolves: tells a dead name server from an
    /// unknown host in URL diagnosis.
    std::string diagnoseKnownHost = "www.debian.org"; // "Diagnose known host"

    static constexpr int32_t kMonitorPpp = 0;
    static constexpr int32_t kMonitorDefaultRoute = 1;

  private:
    /// True when the Run key starts this very program.
    static bool IsRunEntryPresent();
    /// Writes or removes the program's entry under the Run key.
    void ApplyRunOnStartup();

    platform::HKEY root = platform::HKEY_CURRENT_USER;
    std::string subKey;
    uint32_t changeCounter = 1;
    /// Belongs to the stored settings at this location, like the location itself.
    PasswordState passwordState;
    std::vector<std::string> unreadableValues;
};

/// The program-wide settings object.
COptions& TheOptions();

/// "Software\Halvane\Tarnwick\3.0\": the root of the program's registry keys.
inline constexpr const char* kSettingsRoot = "Software\\Halvane\\Tarnwick\\3.0\\";
