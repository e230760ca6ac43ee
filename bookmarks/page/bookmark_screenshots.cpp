// The Favorites tab and its dialogs for `./run screenshots`: a tree of a few folders with a
// short history, the empty tab, the properties dialog and the exchange dialog.
#include "app/lib_registry.h"
#include "app/options.h"
#include "app/ui_msg.h"
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_keeper.h"
#include "bookmarks/bookmark_store.h"
#include "bookmarks/page/bookmark_dlg.h"
#include "bookmarks/page/bookmark_import_dlg.h"
#include "bookmarks/page/bookmark_tree.h"
#include "bookmarks/page/page_bookmark.h"
#include "platform/base/home.h"
#include "platform/kernel/file.h"
#include "pagekit/screenshot_list.h"

namespace {

/// A page of its own (its own data folder, no hosts file) that is never loaded or saved.
std::unique_ptr<CPageBookmark> MakePage() {
    auto page = std::make_unique<CPageBookmark>(nullptr, platform::TempDirectory() + "tw-shots");
    page->Keeper().SetHostsHooks({});
    return page;
}

// Fills the page through its own add and notify methods, so that the picture shows what those
// calls produce.
void Fill(CPageBookmark& page) {
    CBookmark& root = page.Keeper().Root();
    const struct {
        const char* folder;
        std::vector<std::pair<const char*, const char*>> items;
    } folders[] = {
        {"News",
         {{"The Daily Paper", "https://daily.example/"},
          {"World Report", "https://world.example/"}}},
        {"Work",
         {{"Project wiki", "https://wiki.example/project"},
          {"Build status", "http://ci.example/"}}},
        {"Reference",
         {{"Dictionary", "https://dict.example/"}, {"Train times", "https://trains.example/"}}},
        {"Travel", {{"Maps", "https://maps.example/"}}},
    };
    for (const auto& f : folders) {
        page.AddFolderTo(root, f.folder);
        // Looked up again by name to get the node just added. The result is dereferenced at once,
        // so the names in the table have to stay distinct and findable.
        CBookmark* folder = root.Folders().Find(f.folder);
        for (const auto& [name, url] : f.items)
            page.AddItemTo(*folder, name, url);
    }
    // A nested folder gives the tree a second level to show.
    page.AddFolderTo(*root.Folders().Find("Work"), "Archive");
    page.AddItemTo(root, "Search", "https://search.example/");
    page.AddItemTo(root, "Weather", "https://weather.example/today");
    // One address comes twice, so the history has a repeated visit, and one title differs from the
    // name of its bookmark ("Weather today" against "Weather").
    const std::pair<const char*, const char*> visits[] = {
        {"https://daily.example/", "The Daily Paper"},
        {"https://weather.example/today", "Weather today"},
        {"https://daily.example/", "The Daily Paper"},
        {"http://ci.example/", "Build status"},
        {"https://news.example/article/42", "An article"}};
    // The same entry point that the page's window messages use; the history rows then follow
    // through the listener.
    for (const auto& [url, title] : visits)
        page.OnUiNotify(ui_code::UserNavigated, url, title, 0);
    // The order matters: rebuilding makes new rows, so expanding them earlier would be lost, and
    // the current folder needs its row before it can be selected.
    page.RebuildTree();
    page.Tree()->expandAll();
    page.SetCurrentFolder(root.Folders().Find("News"));
}

} // namespace

void PrepareBookmarkScreenshots() {
    // The screenshot world keeps its data in its own home, with a few folders of bookmarks
    // (on reserved .example hosts, which never resolve) for the main window's tab.
    const std::string dir = platform::HomeSubdir("data");
    // The directory has to exist before the store writes its file there at the end.
    platform::CreateDirectories(dir);
    CLibRegistry key;
    // Points the program's data directory setting at this folder. If the key can't be opened, the
    // bookmarks are still written but the setting is not.
    if (key.Open(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main", true, false))
        key.WriteText("DM data directory", dir);
    CBookmark root(nullptr, "root");
    for (const char* name : {"News", "Work", "Reference"}) {
        auto* folder = new CBookmark(nullptr, name);
        root.AddChild(folder);
        const std::string host = "https://" + std::string(name) + ".example/";
        folder->AddChild(new CBookmark(nullptr, std::string(name) + " home", host));
        folder->AddChild(new CBookmark(nullptr, std::string(name) + " archive", host + "archive"));
    }
    root.Folders().At(1)->AddChild(new CBookmark(nullptr, "Projects"));
    root.AddChild(new CBookmark(nullptr, "Search", "https://search.example/"));
    CBookmarkStore(dir).Save(root);
}

// Each entry pairs a picture name with a function that builds its widget when called, so a change
// to one picture's page leaves the other pages alone. Pages get a fixed size, while the dialogs
// keep the size they choose themselves.
void AddBookmarkScreenshots(CScreenshotList& list) {
    list.Add("page-favorites", [] {
        auto page = MakePage();
        Fill(*page);
        page->resize(640, 480);
        return page;
    });
    list.Add("page-favorites-empty", [] {
        auto page = MakePage();
        page->resize(640, 480);
        return page;
    });
    list.Add("bookmark-properties", [] {
        // Static because the dialog returned from the lambda outlives it; a local bookmark would
        // be gone by the time the dialog is shown.
        static CBookmark item(nullptr, "The Daily Paper", "https://daily.example/");
        item.SetNote("Read every morning.\r\nThe weekend edition comes on Saturday.");
        return std::make_unique<CBookmarkDlg>(item);
    });
    list.Add("bookmark-exchange", [] {
        CBookmarkImportDlg::Browsers present;
        // Netscape 3 stays absent, so the picture has a disabled box among the enabled ones. Three
        // profiles are enough to enable the profile list, which needs more than one.
        present.ie = true;
        present.ns4 = true;
        present.profiles = {"default", "work", "travel"};
        present.firefox = "default-esr";
        present.chromium = "Default";
        return std::make_unique<CBookmarkImportDlg>(324, present);
    });
    list.Add("bookmark-exchange-no-browser", [] {
        // With nothing present every browser box is disabled and the dialog shows its label about
        // finding no browser.
        return std::make_unique<CBookmarkImportDlg>(322, CBookmarkImportDlg::Browsers{});
    });
}
