// The Options dialog for `./run screenshots`: one picture per page.
#include "app/options.h"
#include "pagekit/screenshot_list.h"
#include "ui/options/options_dlg.h"

#include <QWidget>

// Registers a picture for each page in the table, with a factory that builds a dialog on
// TheOptions() opened at that page. The factory holds its own copy of the page index, because the
// table is local and ends with this function.
void AddOptionsScreenshots(CScreenshotList& list) {
    const struct {
        const char* file;
        int page;
    } pages[] = {
        {"options-application", COptionsDlg::kPageApplication},
        {"options-prefetch", COptionsDlg::kPagePrefetch},
        {"options-download", COptionsDlg::kPageDownload},
        {"options-favorites", COptionsDlg::kPageFavorites},
        {"options-browsers", COptionsDlg::kPageBrowsers},
    };
    for (const auto& page : pages) {
        const int index = page.page;
        list.Add(page.file, [index] {
            return std::unique_ptr<QWidget>(new COptionsDlg(TheOptions(), index));
        });
    }
}
