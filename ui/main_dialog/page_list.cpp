/*
 * Lists the pages compiled into this build. Each macro guards both a page's header and its entry,
 * so a build without a page needs neither its header nor its class. No page is made here: an entry
 * holds a function that makes it on request, while the title comes from a static method and can
 * label the tab before the page exists.
 */
#include "ui/main_dialog/page_list.h"

#ifdef TW_HAVE_PREFETCH_PAGE
#include "prefetch/page/page_prefetch.h"
#endif
#ifdef TW_HAVE_PERFORMANCE_PAGE
#include "ui/performance/page_performance.h"
#endif
#ifdef TW_HAVE_OPTIMIZE_PAGE
#include "optimize/page/page_optimizer.h"
#endif
#ifdef TW_HAVE_DIAGNOSE_PAGE
#include "diagnose/page/page_diagnose.h"
#endif
#ifdef TW_HAVE_MODEM_PAGE
#include "monitor/page/page_modem.h"
#endif
#ifdef TW_HAVE_DOWNLOAD_PAGE
#include "download/page/dm_page.h"
#endif
#ifdef TW_HAVE_BOOKMARK_PAGE
#include "bookmarks/page/page_bookmark.h"
#endif

std::vector<CPageEntry> PageList() {
    std::vector<CPageEntry> pages;
#ifdef TW_HAVE_PREFETCH_PAGE
    // The function captures nothing, so it can be copied and called long after this list is gone.
    pages.push_back({PageKind::Prefetch,
                     [](QWidget* parent) -> CBasePage* { return new CPagePrefetch(parent); },
                     CPagePrefetch::Title()});
#endif
#ifdef TW_HAVE_PERFORMANCE_PAGE
    pages.push_back({PageKind::Performance,
                     [](QWidget* parent) -> CBasePage* { return new CPagePerformance(parent); },
                     CPagePerformance::Title()});
#endif
#ifdef TW_HAVE_BOOKMARK_PAGE
    // The order of these blocks sets the tab order; the order of the includes above has no effect
    // on it.
    pages.push_back({PageKind::Bookmark,
                     [](QWidget* parent) -> CBasePage* { return new CPageBookmark(parent); },
                     CPageBookmark::Title()});
#endif
#ifdef TW_HAVE_OPTIMIZE_PAGE
    pages.push_back({PageKind::Optimizer,
                     [](QWidget* parent) -> CBasePage* { return new CPageOptimizer(parent); },
                     CPageOptimizer::Title()});
#endif
#ifdef TW_HAVE_DIAGNOSE_PAGE
    pages.push_back({PageKind::Diagnose,
                     [](QWidget* parent) -> CBasePage* { return new CPageDiagnose(parent); },
                     CPageDiagnose::Title()});
#endif
#ifdef TW_HAVE_MODEM_PAGE
    pages.push_back({PageKind::Modem,
                     [](QWidget* parent) -> CBasePage* { return new CPageModem(parent); },
                     CPageModem::Title()});
#endif
#ifdef TW_HAVE_DOWNLOAD_PAGE
    pages.push_back({PageKind::Download,
                     [](QWidget* parent) -> CBasePage* { return new CDmPage(parent); },
                     CDmPage::Title()});
#endif
    // Empty when none of the macros is defined, so a caller cannot count on a first page.
    return pages;
}
