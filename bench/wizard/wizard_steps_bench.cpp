// Steps 2 and 3 of the Download Page Wizard with 100 000 links: filling the check lists,
// unchecking an extension, taking the choice, and naming the picked files. Run with
// QT_QPA_PLATFORM=offscreen.
#include "download/page/wizard/dm_wiz_page2.h"
#include "download/page/wizard/dm_wiz_page3.h"
#include "download/page/wizard/dm_wiz_sheet.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <sys/resource.h>

namespace {

void BM_Steps2And3With100000Links(benchmark::State& state) {
    for (auto _ : state) {
        CDmWizSheet sheet;
        for (int i = 0; i < 100000; ++i) {
            CDmWizItem item;
            item.URL = "http://example.org/d" + std::to_string(i % 1000) + "/file" +
                       std::to_string(i) + (i % 4 == 0 ? ".txt" : ".zip");
            item.Title = "Link " + std::to_string(i);
            sheet.Items().Add(item);
        }
        sheet.Page2()->initializePage();
        sheet.Page2()->SetExtensionChecked("txt", false);
        sheet.Page2()->validatePage();
        sheet.Page3()->initializePage();
        benchmark::DoNotOptimize(sheet.Page2()->CheckedCount());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_Steps2And3With100000Links)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
