/*
 * Plays each step of the path in a browser and turns the outcome into figures. The browser gives a
 * page's URL and time, while the server's log, cut to the step's own time span, tells whether the
 * page needed the network. The totals of the run are taken last, after the browser has finished
 * and the log has settled. The click statistics leave typed addresses out.
 */
#include "tools/demo/demo_run.h"

#include "tools/demo/server_log.h"
#include "tools/demo/site_pages.h"

#include <algorithm>
#include <cstdio>

namespace {

/// How long the requests of a run that has ended may take to give up their replies.
constexpr uint32_t kSettleMs = 10000;

/// The requests for what showing the page fetches, among those that arrived meanwhile.
uint32_t PageRequests(const std::vector<const CServerRequest*>& arrived,
                      const std::set<std::string>& resources) {
    return static_cast<uint32_t>(std::count_if(
        arrived.begin(), arrived.end(), [&](auto* r) { return resources.count(r->path) != 0; }));
}

} // namespace

int CDemoFigures::Clicks() const {
    return static_cast<int>(
        std::count_if(pages.begin(), pages.end(), [](auto& p) { return p.click; }));
}

int CDemoFigures::ClicksFromCache() const {
    return static_cast<int>(
        std::count_if(pages.begin(), pages.end(), [](auto& p) { return p.click && p.fromCache; }));
}

std::vector<uint32_t> CDemoFigures::ClickTimes() const {
    std::vector<uint32_t> times;
    for (const CDemoPage& page : pages) {
        if (page.click)
            times.push_back(page.ms);
    }
    return times;
}

double CDemoFigures::MeanClickMs() const {
    std::vector<uint32_t> times = ClickTimes();
    double total = 0;
    for (uint32_t ms : times)
        total += ms;
    return times.empty() ? 0 : total / double(times.size());
}

uint32_t CDemoFigures::Percentile90ClickMs() const {
    std::vector<uint32_t> times = ClickTimes();
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    // Nine tenths of the count, rounded up: 12 clicks give (108 + 9) / 10 = 11, the eleventh
    // smallest time at index 10; a single click gives rank 1, index 0.
    size_t rank = (times.size() * 9 + 9) / 10; // nearest rank
    return times[std::min(rank, times.size()) - 1];
}

bool RunSession(CSessionBrowser& browser, const CSessionSetup& setup, CDemoFigures& figures,
                std::string& error) {
    const double runStart = CServerLog::NowMs();
    if (!browser.Start(error))
        return false;
    for (const CPathStep& step : *setup.steps) {
        const double start = CServerLog::NowMs();
        CDemoPage page;
        if (!browser.Take(step.click, setup.site->UrlOf(step.path), page, error)) {
            error = "\"" + step.Text() + "\": " + error;
            browser.Finish(figures);
            return false;
        }
        // The log must be read before Between is asked, which only sees lines already parsed.
        setup.log->Read();
        page.click = step.click;
        // Requests for other paths, such as pages being prefetched meanwhile, do not count against
        // this page; they still enter the run's totals below.
        page.requests = PageRequests(setup.log->Between(start, CServerLog::NowMs()),
                                     setup.site->Resources(step.path));
        page.fromCache = page.requests == 0;
        std::printf("  %-6s %-56s %-7s %6u ms\n", step.click ? "click" : "open", page.url.c_str(),
                    page.fromCache ? "cache" : "network", page.ms);
        std::fflush(stdout);
        figures.pages.push_back(page);
        browser.Read(setup.readingMs);
    }
    browser.Finish(figures);
    const double runEnd = CServerLog::NowMs();
    // Replies still under way have no byte count yet, so the sum waits for them; on a timeout the
    // run still counts, with a note printed.
    if (!setup.log->Settle(runEnd, kSettleMs))
        std::printf("  (some replies were still being sent when the run was counted)\n");
    for (const CServerRequest* request : setup.log->Between(runStart, runEnd)) {
        ++figures.requests;
        figures.bytes += request->bytes;
    }
    return true;
}
