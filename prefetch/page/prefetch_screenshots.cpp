// The Prefetch tab and its dialogs for `./run screenshots`.
#include "prefetch/page/dialogs/accelerate_now_dlg.h"
#include "prefetch/page/dialogs/action_word_dlg.h"
#include "prefetch/page/dialogs/dont_prefetch_dlg.h"
#include "prefetch/page/dialogs/extension_dlg.h"
#include "prefetch/page/page_prefetch.h"
#include "prefetch/page/queue_tree.h"
#include "pagekit/screenshot_list.h"

#include <QCheckBox>

// Each entry pairs a name with a function that captures nothing and builds a new widget, so no two
// entries share one. The result is passed as a unique_ptr to QWidget, which gives the caller
// ownership of the page or dialog.
void AddPrefetchScreenshots(CScreenshotList& list) {
    list.Add("page-prefetch", [] {
        auto page = std::make_unique<CPagePrefetch>();
        // The first root open: its images and links with their load states.
        CQueueTree* tree = page->QueueTree();
        // Expanding the item emits the tree's expanded signal, and its handler is what fills in
        // the images and links. With no roots there is no row 0, and the page is shown with the
        // tree's hint text instead.
        if (tree->model()->rowCount() > 0)
            tree->expand(tree->model()->index(0, 0));
        return std::unique_ptr<QWidget>(std::move(page));
    });
    list.Add("page-prefetch-legend", [] {
        auto page = std::make_unique<CPagePrefetch>();
        page->LegendBox()->setChecked(true);
        return std::unique_ptr<QWidget>(std::move(page));
    });
    list.Add("accelerate-now", [] {
        auto dialog = std::make_unique<CAccelerateNowDlg>();
        dialog->SetUrl("http://www.example.com/news/");
        return std::unique_ptr<QWidget>(std::move(dialog));
    });
    list.Add("add-extension", [] { return std::unique_ptr<QWidget>(new CExtensionDlg); });
    list.Add("add-server", [] { return std::unique_ptr<QWidget>(new CDontPrefetchDlg); });
    list.Add("add-action-word", [] { return std::unique_ptr<QWidget>(new CActionWordDlg); });
}
