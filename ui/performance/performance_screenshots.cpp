// The Performance tab for `./run screenshots`, as a window of its own.
#include "pagekit/screenshot_list.h"
#include "ui/performance/page_performance.h"

void AddPerformanceScreenshots(CScreenshotList& list) {
    list.Add("page-performance", [] { return std::unique_ptr<QWidget>(new CPagePerformance); });
}
