#pragma once

#include <string>
#include <vector>

/// The profiles of the Firefox and Chromium installed for this user, found where the
/// browsers keep them (Firefox: the profiles.ini of ~/.mozilla/firefox; Chromium: the
/// folders of $XDG_CONFIG_HOME/chromium, by default ~/.config/chromium), and whether a
/// browser has one open.
struct CBrowserProfile {
    enum class Browser { Firefox, Chromium };

    Browser browser = Browser::Firefox;
    std::string name;      ///< as the browser shows it ("default-esr", "Default")
    std::string directory; ///< the profile folder
    bool isDefault = false;

    /// The file that holds the bookmarks: places.sqlite or Bookmarks.
    std::string BookmarkFile() const;
    /// Whether the browser runs on this profile; `why` names the lock that says so. Firefox
    /// holds "lock" (a link naming its process) and a lock on ".parentlock"; Chromium holds
    /// "SingletonLock" (a link "host-pid") in the folder above the profile.
    bool InUse(std::string& why) const;
};

class CBrowserProfiles {
  public:
    /// The profiles found; the default one first.
    static std::vector<CBrowserProfile> Find(CBrowserProfile::Browser browser);
    /// The default profile; false when the browser has none here.
    static bool Default(CBrowserProfile::Browser browser, CBrowserProfile& profile);
    /// The folders searched (for tests): ~/.mozilla/firefox and the Chromium user data.
    static std::string FirefoxFolder();
    static std::string ChromiumFolder();
};
