#pragma once

#include <string>

/// The Navigator stand-in's profile: TARNWICK_HOME/navigator/<user>, with prefs.js,
/// bookmark.htm and the browser's own cache folder.
struct CNavProfile {
    std::string user = "default";
    std::string dir;
    std::string Prefs() const { return dir + "/prefs.js"; }
    std::string Bookmarks() const { return dir + "/bookmark.htm"; }
    std::string Cache() const { return dir + "/cache"; }
};

/// The profile of the current home (created with its files when missing).
bool PrepareProfile(CNavProfile& profile);
/// Writes the registry entries of an installed Navigator 4.7: the network object's class,
/// the version, the program's folder, the users and the bookmark file.
bool RegisterNavigator(const std::string& executable, const CNavProfile& profile);
