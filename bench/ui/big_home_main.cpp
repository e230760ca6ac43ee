// Fills the home named by TARNWICK_HOME with a big bookmark tree: 20 000 bookmarks in the
// top folder, the one the Favorites tab shows first, as a user who imported years of them
// has. bench/ui/startup.sh times the
// program's start over such a home beside an empty one.
//   tw_bench_ui_big_home [ITEMS]
#include "app/options.h"
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_store.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 20000;
    // A fresh home keeps its data where the program's defaults put it.
    TheOptions().SetDefaults();
    std::error_code ec;
    std::filesystem::create_directories(TheOptions().dmDataDirectory, ec);
    CBookmark root(nullptr, "Favorites");
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        root.AddChild(new CBookmark(nullptr, "Page number " + n,
                                    "http://site" + n + ".example/path/page.html"));
    }
    CBookmarkStore store(TheOptions().dmDataDirectory);
    if (!store.Save(root)) {
        std::fprintf(stderr, "tw_bench_ui_big_home: the bookmarks could not be saved\n");
        return 1;
    }
    std::printf("%d bookmarks in %s\n", items, store.Path().c_str());
    return 0;
}
