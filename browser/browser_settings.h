#pragma once

#include <string>
#include <vector>

// What the program reads about the installed browsers: whether they are installed, their
// versions, where their programs, favourites, bookmark files and profiles are, and whether
// Netscape loads inline images. Nothing here writes anything.

bool IsIeInstalled();
bool IsNsInstalled();
/// 0 when Internet Explorer's key is missing; 3 when "Version" is missing or gives no number
/// above 0; else the leading number of "Version".
int GetIeMajorVersion();
/// The App Paths entry of IEXPLORE.EXE; false when there is none.
bool GetIeExecutable(std::string& path);
/// The "Favorites" shell folder, environment variables expanded; false with the registry's
/// error text in `error`.
bool GetIeFavoritesFolder(std::string& path, std::string& error);

bool GetNsCurrentVersion(std::string& version);
bool IsNs3Installed();
bool IsNs4OrLaterInstalled();
/// The profiles of Netscape 4 or later; false for an older Netscape or no user key.
bool GetNsUsers(std::vector<std::string>& users);
bool GetNs3BookmarkFile(std::string& path, std::string& error);
bool GetNsUserBookmarkFile(const std::string& user, std::string& path, std::string& error);
/// Netscape's program: "Install Directory" of the Main key (or of the current version's),
/// with "Program/Netscape.exe" appended.
bool GetNsExecutable(std::string& path);
/// The "Display Inline Images" setting, else general.always_load_images in the current
/// user's prefs.js, else true.
bool NsLoadsImages();

/// %NAME% replaced by the environment variable's value (kept as it is when unset), at most
/// 260 characters.
std::string ExpandEnvironmentText(const std::string& text);
/// The value of general.always_load_images in a prefs.js text: false only when it is set
/// to false; true when absent.
bool PrefsLoadImages(const std::string& prefs);
