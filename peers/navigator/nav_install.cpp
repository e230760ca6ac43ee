#include "peers/navigator/nav_install.h"

#include "peers/navigator/nav_prefs.h"
#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/com/netscape_network.h"
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr const char* kVersion = "4.7 (en)";
constexpr const char* kNsKey = "Software\\Netscape\\Netscape Navigator";

constexpr const char* kBookmarks =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file.\n"
    "It will be read and overwritten.\n"
    "Do Not Edit! -->\n"
    "<TITLE>Bookmarks for default</TITLE>\n"
    "<H1>Bookmarks for default</H1>\n\n"
    "<DL><p>\n"
    "    <DT><H3 ADD_DATE=\"946684800\">Local</H3>\n"
    "    <DL><p>\n"
    "        <DT><A HREF=\"http://127.0.0.1/\" ADD_DATE=\"946684800\" "
    "LAST_VISIT=\"946684800\">Local server</A>\n"
    "    </DL><p>\n"
    "</DL><p>\n";

RegBatchValue Text(const std::string& name, const std::string& value) {
    return {name, REG_SZ, value};
}

/// Writes a new file that does not exist yet (an existing one is the user's and stays).
bool WriteNewFile(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

} // namespace

bool PrepareProfile(CNavProfile& profile) {
    std::string base = HomeSubdir("navigator");
    if (base.empty())
        return false;
    profile.dir = base + "/" + profile.user;
    if (mkdir(profile.dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    CNavPrefs prefs;
    prefs.Set("general.always_load_images", "true");
    prefs.Set("browser.cache.disk_cache_size", "7680");
    return WriteNewFile(profile.Prefs(), prefs.Serialize()) &&
           WriteNewFile(profile.Bookmarks(), kBookmarks);
}

bool RegisterNavigator(const std::string& executable, const CNavProfile& profile) {
    std::string clsid = "CLSID\\" + FormatGuid(CLSID_NetscapeNetwork);
    std::string folder = executable.substr(0, executable.rfind('/') + 1);
    std::string ns = kNsKey;
    std::vector<RegBatchKey> keys = {
        {HKEY_CLASSES_ROOT, kNetscapeNetworkProgId, {Text("", "Netscape Network Object")}},
        {HKEY_CLASSES_ROOT,
         std::string(kNetscapeNetworkProgId) + "\\CLSID",
         {Text("", FormatGuid(CLSID_NetscapeNetwork))}},
        {HKEY_CLASSES_ROOT, clsid, {Text("", "Netscape Network Object")}},
        {HKEY_CLASSES_ROOT, clsid + "\\LocalServer32", {Text("", executable)}},
        {HKEY_LOCAL_MACHINE, ns, {Text("CurrentVersion", kVersion)}},
        {HKEY_LOCAL_MACHINE, ns + "\\" + kVersion + "\\Main", {Text("Install Directory", folder)}},
        {HKEY_LOCAL_MACHINE, ns + "\\Users", {Text("CurrentUser", profile.user)}},
        {HKEY_LOCAL_MACHINE, ns + "\\Users\\" + profile.user, {Text("DirRoot", profile.dir)}},
        {HKEY_CURRENT_USER, ns + "\\Bookmark List", {Text("File Location", profile.Bookmarks())}},
    };
    return RegWriteBatch(keys) == ERROR_SUCCESS;
}
