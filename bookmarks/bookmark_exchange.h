#pragma once

#include "bookmarks/exchange_report.h"

#include <string>
#include <vector>

class CBookmark;
struct CBrowserProfile;
struct CExchangeChoice;

/// Import, export and synchronization of the bookmark tree with the browsers' stores:
/// Internet Explorer's Favorites folder, Netscape Navigator's bookmark files (3.x and the
/// 4.x profiles), and any bookmark HTML file the user picks (Firefox and Chromium export
/// that format). An import reads into a scratch tree and merges only what it read whole.
/// Failures are collected as message texts ("what failed: why") for the page to show.
class CBookmarkExchange {
  public:
    explicit CBookmarkExchange(CBookmark& root) : root(root) {}

    enum class Command { Import, Export, Synchronize };
    /// Runs the command for the browsers the choice names: imports first, then exports.
    void Run(Command command, const CExchangeChoice& choice);

    bool ImportFavorites();
    bool ImportNetscape3();
    bool ImportNetscape4(const std::vector<std::string>& profiles);
    bool ExportFavorites();
    bool ExportNetscape3();
    bool ExportNetscape4(const std::vector<std::string>& profiles);
    /// The default profile of the installed Firefox or Chromium. Import reads a copy of
    /// Firefox's database, so it works while Firefox runs; export is refused while the
    /// browser runs on the profile.
    bool ImportFirefox();
    bool ExportFirefox();
    bool ImportChromium();
    bool ExportChromium();
    /// The same for a given profile.
    bool ImportProfile(const CBrowserProfile& profile);
    bool ExportProfile(const CBrowserProfile& profile);

    /// "Import from file…": a bookmark HTML file of any browser.
    bool ImportFile(const std::string& path);
    /// "Export to file…": the tree as a bookmark HTML file that browsers import.
    bool ExportFile(const std::string& path);
    /// The tree into a Favorites-style folder of the user's choosing.
    bool ExportFolder(const std::string& directory);
    bool ImportFolder(const std::string& directory);

    const std::vector<std::string>& Messages() const { return messages; }
    const CExchangeReport& Report() const { return report; }

  private:
    bool Fail(unsigned textId, const std::string& reason);
    bool Fail(const std::string& what, const std::string& reason);
    bool ImportHtml(const std::string& path, const std::string& what);
    bool WriteNetscape(const std::string& path, unsigned textId);

    CBookmark& root;
    std::vector<std::string> messages;
    CExchangeReport report;
};
