#include "browser/browser_settings.h"

#include "browser/exchange/ie_exchange.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/com/class_registry.h"
#include "platform/kernel/file.h"
#include "platform/registry/registry.h"
#include "prefetch/html/parser.h"

#include <cstdlib>

using namespace platform;

namespace {

constexpr size_t kMaxPath = 260;
constexpr const char* kNsKey = "Software\\Netscape\\Netscape Navigator";

/// A string value read through a read-only open; the registry's error text on failure.
bool ReadString(HKEY root, const std::string& path, const std::string& name, std::string& value,
                std::string* error = nullptr) {
    HKEY key = 0;
    DWORD code = RegOpenKey(root, path, RegAccess::Read, &key);
    if (code == ERROR_SUCCESS) {
        code = RegGetString(key, name, value);
        RegCloseKey(key);
    }
    // The code comes from the open or, if that worked, from the read, so both kinds of failure are
    // reported here. On success the caller's error text is left untouched.
    if (code != ERROR_SUCCESS && error)
        *error = ErrorText(code);
    return code == ERROR_SUCCESS;
}

bool SubKeys(HKEY root, const std::string& path, std::vector<std::string>& names) {
    HKEY key = 0;
    if (RegOpenKey(root, path, RegAccess::Read, &key) != ERROR_SUCCESS)
        return false;
    DWORD code = RegListKeys(key, names);
    RegCloseKey(key);
    return code == ERROR_SUCCESS;
}

// Only the class ID is looked up; no object is created, so asking does not start the browser.
bool ProgIdResolves(const char* progId) {
    CLSID clsid;
    return SUCCEEDED(CLSIDFromProgID(progId, &clsid));
}

bool ExpandedString(HKEY root, const std::string& path, const std::string& name, std::string& value,
                    std::string& error) {
    if (!ReadString(root, path, name, value, &error))
        return false;
    value = ExpandEnvironmentText(value);
    return true;
}

/// "Display Inline Images" under Netscape's Main key of the user: 1 yes, 0 no, -1 absent.
int InlineImagesSetting() {
    HKEY key = 0;
    if (RegOpenKey(HKEY_CURRENT_USER, std::string(kNsKey) + "\\Main", RegAccess::Read, &key) !=
        ERROR_SUCCESS)
        return -1;
    std::vector<std::string> names;
    RegListValues(key, names);
    int setting = -1;
    // The listed names are compared without regard to case. A value that cannot be read as a
    // string is passed over, so the result stays -1 and NsLoadsImages goes on to prefs.js.
    for (const std::string& name : names) {
        std::string value;
        if (EqualsNoCase(name, "Display Inline Images") &&
            RegGetString(key, name, value) == ERROR_SUCCESS) {
            setting = EqualsNoCase(value, "yes") ? 1 : 0;
            break;
        }
    }
    RegCloseKey(key);
    return setting;
}

} // namespace

std::string ExpandEnvironmentText(const std::string& text) {
    std::string out;
    // With HOME set to /home/a, "%HOME%/x" finds the closing sign at 5, looks up the four
    // characters from 1, and goes on at 6 with "/x".
    for (size_t i = 0; i < text.size();) {
        size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
        // A percent sign without a partner, or directly followed by another, is copied as plain
        // text and the scan moves on by one. In "%%A%" the first sign is copied and the second
        // then pairs with the last, so A is looked up.
        if (end == std::string::npos || end == i + 1) {
            out += text[i++];
            continue;
        }
        const char* value = std::getenv(text.substr(i + 1, end - i - 1).c_str());
        // The scan continues in the source text, so percent signs inside a variable's value are
        // not expanded again.
        out += value ? std::string(value) : text.substr(i, end - i + 1);
        i = end + 1;
    }
    // The cut comes after expansion: a short text whose variables grow it to 300 characters comes
    // back as its first 260, with no sign to the caller.
    return out.substr(0, kMaxPath);
}

bool IsIeInstalled() {
    return ProgIdResolves("InternetExplorer.Application");
}

bool IsNsInstalled() {
    return ProgIdResolves("Netscape.Network.1");
}

int GetIeMajorVersion() {
    return IeMajorVersion();
}

// The path is returned as stored, without the expansion that the Favorites folder gets.
bool GetIeExecutable(std::string& path) {
    return ReadString(HKEY_LOCAL_MACHINE,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", "",
                      path);
}

bool GetIeFavoritesFolder(std::string& path, std::string& error) {
    return ExpandedString(HKEY_CURRENT_USER,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          "Favorites", path, error);
}

bool GetNsCurrentVersion(std::string& version) {
    return ReadString(HKEY_LOCAL_MACHINE, kNsKey, "CurrentVersion", version);
}

bool IsNs3Installed() {
    std::vector<std::string> versions;
    if (!IsNsInstalled() || !SubKeys(HKEY_LOCAL_MACHINE, kNsKey, versions))
        return false;
    // All version subkeys are searched, so version 3 is found even when a newer one is current.
    // Only the leading number counts: "3.04" gives 3, while a subkey such as "Users" gives 0 and
    // is passed over.
    for (const std::string& version : versions) {
        if (std::atol(version.c_str()) == 3)
            return true;
    }
    return false;
}

bool IsNs4OrLaterInstalled() {
    std::string version;
    // The leading number decides: "4.08" gives 4 and passes, "3.04" gives 3 and fails, and text
    // without a number gives 0 and fails too.
    return IsNsInstalled() && GetNsCurrentVersion(version) && std::atol(version.c_str()) > 3;
}

bool GetNsUsers(std::vector<std::string>& users) {
    // Cleared first, so that a failed version test leaves an empty list and not the names of an
    // earlier call.
    users.clear();
    return IsNs4OrLaterInstalled() &&
           SubKeys(HKEY_LOCAL_MACHINE, std::string(kNsKey) + "\\Users", users);
}

bool GetNs3BookmarkFile(std::string& path, std::string& error) {
    return ExpandedString(HKEY_CURRENT_USER, std::string(kNsKey) + "\\Bookmark List",
                          "File Location", path, error);
}

bool GetNsUserBookmarkFile(const std::string& user, std::string& path, std::string& error) {
    if (!ExpandedString(HKEY_LOCAL_MACHINE, std::string(kNsKey) + "\\Users\\" + user, "DirRoot",
                        path, error))
        return false;
    // Added after expansion, so the 260 character limit applies to the folder alone and never cuts
    // the file name.
    path += "/bookmark.htm";
    return true;
}

bool GetNsExecutable(std::string& path) {
    std::string version;
    // The current version is looked up only when the common Main key gives no directory.
    if (!ReadString(HKEY_LOCAL_MACHINE, std::string(kNsKey) + "\\Main", "Install Directory",
                    path) &&
        !(GetNsCurrentVersion(version) &&
          ReadString(HKEY_LOCAL_MACHINE, std::string(kNsKey) + "\\" + version + "\\Main",
                     "Install Directory", path)))
        return false;
    // The empty test must come first, because back() may not be called on an empty string.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += "Program/Netscape.exe";
    return true;
}

bool PrefsLoadImages(const std::string& prefs) {
    // user_pref ( "general.always_load_images" , value
    CParser parser(prefs.c_str());
    for (int token = parser.NextToken(); token != CParser::TOKEN_END; token = parser.NextToken()) {
        if (token != CParser::TOKEN_IDENTIFIER || !EqualsNoCase(parser.TokenView(), "user_pref"))
            continue;
        // Each NextToken call consumes a token and TokenView shows the latest one, so the order of
        // these tests is the order of the text. After a mismatch the search goes on behind the
        // tokens already read.
        if (parser.NextToken() != '(' || parser.NextToken() != CParser::TOKEN_STRING ||
            !EqualsNoCase(parser.TokenView(), "general.always_load_images") ||
            parser.NextToken() != ',')
            continue;
        int value = parser.NextToken();
        // The word false counts with or without quotes. The first entry with such a value decides;
        // after another kind of token, such as a number, the search continues.
        if (value == CParser::TOKEN_IDENTIFIER || value == CParser::TOKEN_STRING)
            return !EqualsNoCase(parser.TokenView(), "false");
    }
    return true;
}

bool NsLoadsImages() {
    int setting = InlineImagesSetting();
    if (setting >= 0)
        return setting == 1;
    std::string user, dirRoot, prefs;
    // CurrentUser names the subkey that holds DirRoot, and DirRoot the folder of prefs.js, so the
    // reads must run in this order. A failure at any step means images are loaded.
    if (!ReadString(HKEY_LOCAL_MACHINE, std::string(kNsKey) + "\\Users", "CurrentUser", user) ||
        !ReadString(HKEY_LOCAL_MACHINE, std::string(kNsKey) + "\\Users\\" + user, "DirRoot",
                    dirRoot) ||
        !ReadWholeFile(dirRoot + "/prefs.js", prefs))
        return true;
    return PrefsLoadImages(prefs);
}
