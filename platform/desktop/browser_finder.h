#pragma once

#include <string>
#include <vector>

namespace platform {

/// A web browser the program can start: known by the desktop through its application entry.
struct InstalledBrowser {
    std::string key;                  ///< "chromium", "firefox"
    std::string name;                 ///< the entry's Name ("Firefox ESR"), else the usual one
    std::string entryPath;            ///< the application entry; empty when not installed
    std::vector<std::string> command; ///< its Exec line without the file and URL codes

    bool Installed() const { return !entryPath.empty(); }
};

/// Finds Chromium and Firefox the way the desktop's menus do: the first application
/// directory that holds one of a browser's entry names decides, and that entry counts only
/// when it is not hidden and names a program that exists.
class CBrowserFinder {
  public:
    /// $XDG_DATA_HOME (else ~/.local/share), then each of $XDG_DATA_DIRS (else
    /// /usr/local/share:/usr/share), each with "/applications".
    static std::vector<std::string> ApplicationDirs();

    /// The application directories searched and the PATH that programs are looked up on.
    CBrowserFinder(std::vector<std::string> applicationDirs, std::string searchPath);
    /// Over the user's own directories and PATH.
    CBrowserFinder();

    /// Chromium, then Firefox, each with its entry when installed.
    std::vector<InstalledBrowser> Find() const;
    /// The browser of `key`; one that is not installed when the key is unknown or absent.
    InstalledBrowser Find(const std::string& key) const;

    /// Whether a program (a path, or a name looked up on the search path) can be run.
    bool ProgramExists(const std::string& program) const;

  private:
    /// Reads the entry named `id` in the first directory holding it; false when there is
    /// none. `browser` is filled when the entry is usable.
    bool ReadEntry(const std::string& id, InstalledBrowser& browser) const;

    std::vector<std::string> applicationDirs_;
    std::string searchPath_;
};

/// Starts the browser's own command (no shell); false with the system's error text.
bool StartInstalledBrowser(const InstalledBrowser& browser, std::string& errorText);

} // namespace platform
