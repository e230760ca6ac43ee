// The Optimize tab for `./run screenshots`: as it starts, and as it looks when the program
// may not replace the hosts file.
#include "app/options.h"
#include "optimize/hosts_thread.h"
#include "optimize/page/page_optimizer.h"
#include "platform/kernel/file.h"
#include "platform/kernel/thread.h"
#include "pagekit/screenshot_list.h"

namespace {

/// A worker that found the hosts file refused: the setting points at a folder.
CHostsThread& RefusedWorker() {
    static CHostsThread worker;
    if (worker.GetAccessProblem().empty() && !worker.IsRunning()) {
        const std::string kept = TheOptions().hostsFile;
        TheOptions().hostsFile = platform::TempDirectory();
        worker.Start();
        for (int i = 0; i < 100 && worker.GetAccessProblem().empty(); ++i)
            platform::Sleep(20);
        worker.Stop();
        TheOptions().hostsFile = kept;
    }
    return worker;
}

} // namespace

void AddOptimizeScreenshots(CScreenshotList& list) {
    list.Add("page-optimize", [] { return std::make_unique<CPageOptimizer>(); });
    list.Add("page-optimize-hosts-refused", [] {
        const std::string kept = TheOptions().hostsFile;
        TheOptions().hostsFile = platform::TempDirectory();
        auto page = std::make_unique<CPageOptimizer>(nullptr, nullptr, &RefusedWorker());
        TheOptions().hostsFile = kept;
        return page;
    });
}
