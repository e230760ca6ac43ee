// The Prefetch tab and its dialogs for `./run screenshots`.
#include "prefetch/page/accelerate_now_dlg.h"
#include "prefetch/page/dont_prefetch_dlg.h"
#include "prefetch/page/extension_dlg.h"
#include "prefetch/page/page_prefetch.h"
#include "ui/core/screenshot_list.h"

#include <QCheckBox>

void AddPrefetchScreenshots(CScreenshotList& list) {
    list.Add("page-prefetch", [] { return std::unique_ptr<QWidget>(new CPagePrefetch); });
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
}
