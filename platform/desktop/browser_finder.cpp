/*
 * Looks for Chromium and Firefox among the desktop's application entries and starts the one
 * chosen. A search takes a browser's known entry names in order and tries each one in every
 * application directory until an entry proves usable. The entry's Exec line, stripped of its
 * target codes, becomes the command that is later handed to the launcher. The directories and the
 * program path are fixed when the finder is constructed, while the entries are read again on each
 * search.
 */
#include "platform/desktop/browser_finder.h"

#include "platform/desktop/launcher.h"
#include "platform/registry/desktop_entry.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

struct KnownBrowser {
    const char* key;
    const char* name;
    std::vector<const char*> entryIds; ///< the names distributions and Flatpak give its entry
};

const std::vector<KnownBrowser>& KnownBrowsers() {
    static const std::vector<KnownBrowser> known = {
        {"chromium", "Chromium",
         {"chromium.desktop", "chromium-browser.desktop", "org.chromium.Chromium.desktop"}},
        {"firefox", "Firefox",
         {"firefox.desktop", "firefox-esr.desktop", "org.mozilla.firefox.desktop"}},
    };
    return known;
}

// An unset variable and an empty one look the same to callers, so both lead to the defaults.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Empty parts are dropped: "/a::/b:" gives "/a" and "/b", so an empty PATH element does not stand
// for the working directory.
std::vector<std::string> SplitPath(const std::string& list) {
    std::vector<std::string> parts;
    std::stringstream stream(list);
    std::string part;
    while (std::getline(stream, part, ':')) {
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

/// The codes an Exec line uses for the files and URLs it is started with (and the icon,
/// name and entry), which a start without a target drops.
bool IsFieldCode(const std::string& argument) {
    // Only a whole argument counts: "%u" is dropped, but "--url=%u" stays as it is.
    return argument.size() == 2 && argument[0] == '%' &&
           std::string_view("fFuUdDnNickvm").find(argument[1]) != std::string_view::npos;
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    // Only a failure to open counts as absent; an empty file is still found and so still shadows
    // later ones.
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

} // namespace

std::vector<std::string> CBrowserFinder::ApplicationDirs() {
    std::string home = Env("XDG_DATA_HOME");
    // With only HOME=/home/u set, the list is /home/u/.local/share/applications, then the two
    // system directories. The user's directory must stay first so that its entries win.
    if (home.empty() && !Env("HOME").empty())
        home = Env("HOME") + "/.local/share";
    std::string dirs = Env("XDG_DATA_DIRS");
    if (dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    std::vector<std::string> result;
    if (!home.empty())
        result.push_back(home + "/applications");
    for (const std::string& dir : SplitPath(dirs))
        result.push_back(dir + "/applications");
    return result;
}

CBrowserFinder::CBrowserFinder(std::vector<std::string> applicationDirs, std::string searchPath)
    : applicationDirs_(std::move(applicationDirs)), searchPath_(std::move(searchPath)) {}

CBrowserFinder::CBrowserFinder() : CBrowserFinder(ApplicationDirs(), Env("PATH")) {}

bool CBrowserFinder::ProgramExists(const std::string& program) const {
    if (program.empty())
        return false;
    // A name with a slash bypasses the search path, and a relative one is resolved against the
    // working directory.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0;
    for (const std::string& dir : SplitPath(searchPath_)) {
        if (::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

bool CBrowserFinder::ReadEntry(const std::string& id, InstalledBrowser& browser) const {
    for (const std::string& dir : applicationDirs_) {
        const std::string path = dir + "/" + id;
        std::string text;
        if (!ReadText(path, text))
            continue;
        // This entry shadows any of the same name further down, usable or not.
        const auto entry = registry::CDesktopEntry::Parse(text);
        const std::string tryExec = entry.Get("TryExec");
        std::vector<std::string> arguments;
        // True here means the name was found, not that it is usable; `browser` is left untouched,
        // so its entryPath stays empty.
        if (entry.IsHidden() || (!tryExec.empty() && !ProgramExists(tryExec)) ||
            !registry::CDesktopEntry::SplitExec(entry.Get("Exec"), arguments))
            return true;
        std::vector<std::string> command;
        for (std::string& argument : arguments) {
            if (!IsFieldCode(argument))
                command.push_back(std::move(argument));
        }
        if (command.empty() || !ProgramExists(command.front()))
            return true;
        // Filled only after every check has passed, because a non-empty entryPath is what makes
        // Installed() true.
        browser.entryPath = path;
        browser.command = std::move(command);
        if (const std::string name = entry.Get("Name"); !name.empty())
            browser.name = name;
        return true;
    }
    return false;
}

std::vector<InstalledBrowser> CBrowserFinder::Find() const {
    std::vector<InstalledBrowser> browsers;
    for (const KnownBrowser& known : KnownBrowsers())
        browsers.push_back(Find(known.key));
    return browsers;
}

InstalledBrowser CBrowserFinder::Find(const std::string& key) const {
    InstalledBrowser browser;
    browser.key = key;
    for (const KnownBrowser& known : KnownBrowsers()) {
        if (key != known.key)
            continue;
        browser.name = known.name;
        for (const char* id : known.entryIds) {
            // Both tests are needed: a hidden firefox.desktop returns true without being
            // installed, and the search goes on to firefox-esr.desktop.
            if (ReadEntry(id, browser) && browser.Installed())
                break;
        }
    }
    return browser;
}

bool StartInstalledBrowser(const InstalledBrowser& browser, std::string& errorText) {
    if (!browser.Installed()) {
        errorText = browser.name + " is not installed";
        return false;
    }
    int exitCode = 0;
    // Does not wait for the browser, so true means only that it was started; exitCode is then 0
    // and carries no news.
    return RunDetached(browser.command, ChildWait::Background, exitCode, errorText);
}

} // namespace platform
