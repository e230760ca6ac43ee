// Link extraction speed (MiB/s) on large real-world documentation pages installed from Debian
// packages, with gumbo extracting the same links from the same pages in the same run, and
// the time for pages without tags and with dense tags as they grow (to see that it is
// linear). A page set that is not installed is skipped.
#include "platform/inet/url/url.h"
#include "prefetch/html/html_parser.h"

#include <benchmark/benchmark.h>

#ifdef TW_HAVE_GUMBO
#include <gumbo.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Pages are held whole in memory, so the timed loops do no file reading. The base URL is what
// relative links in the text are resolved against.
struct Page {
    std::string baseUrl;
    std::string text;
};

struct PageSet {
    std::string package; ///< the Debian package the pages come from
    std::vector<Page> pages;
    // Sum of the text sizes of the pages, which is what one benchmark iteration processes. It has
    // to grow with every page added, since the reported speed is computed from it.
    size_t bytes = 0;
};

/// Every "*.html" page of the folders that exist, read whole.
PageSet LoadPages(const std::string& package, const std::vector<std::string>& folders,
                  const std::string& suffix, const std::string& siteUrl) {
    PageSet set{package, {}, 0};
    for (const std::string& folder : folders) {
        // With an error code, a folder that does not exist gives an empty iteration instead of an
        // exception; the set then stays empty and main skips it.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            // The suffix also picks the language: with ".en.html", "index.en.html" is taken and
            // "index.de.html" is not.
            if (!entry.is_regular_file() || !name.ends_with(suffix))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            Page page{siteUrl + name, std::string(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>())};
            set.bytes += page.text.size();
            set.pages.push_back(std::move(page));
        }
    }
    return set;
}

std::vector<std::string> PythonDocFolders() {
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/doc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("python3") &&
            std::filesystem::is_directory(entry.path() / "html/library"))
            folders.push_back((entry.path() / "html/library").string());
    }
    // Several python3.x-doc packages may be installed; one is enough.
    std::sort(folders.begin(), folders.end());
    // The order is that of text, and the last folder stays: of python3-doc and python3.11-doc it
    // is the latter, as '-' sorts before '.'. The size check also keeps end() - 1 from being
    // formed on an empty list.
    if (folders.size() > 1)
        folders.erase(folders.begin(), folders.end() - 1);
    return folders;
}

// Only the pointer is kept between registration and run, so the set must outlive the benchmarks.
void ExtractWithTarnwick(benchmark::State& state, const PageSet* set) {
    size_t links = 0;
    for (auto _ : state) {
        // Starting again from zero makes the counter the links of one pass, however many
        // iterations are run.
        links = 0;
        for (const Page& page : set->pages) {
            // Parser and lists are new for each page, so their setup and release count in the
            // time, as building and freeing the tree does on the gumbo side.
            CHtmlParser parser;
            std::string title;
            CHtmlParser::StringList hrefs, images, frames;
            parser.ParseText(page.text.c_str(), page.baseUrl, title, hrefs, images, frames);
            links += hrefs.size() + images.size() + frames.size();
            benchmark::DoNotOptimize(hrefs.data());
        }
    }
    // This yields the "bytes_per_second" counter that RatioReporter reads; without it the set
    // would get no ratio line.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->bytes));
    state.counters["links"] = static_cast<double>(links);
    state.counters["pages"] = static_cast<double>(set->pages.size());
}

#ifdef TW_HAVE_GUMBO
/// The values of a, img, frame and iframe (href or src), made absolute as ours are.
void CollectGumboLinks(const GumboNode* root, const std::string& base,
                       std::vector<std::string>& urls) {
    // A stack of its own instead of recursion, so deeply nested markup cannot exhaust the call
    // stack.
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        // v.element is the valid union member for just these two node types; text, comments and
        // the like have neither attributes nor children to follow.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement& element = node->v.element;
        const char* attribute = nullptr;
        switch (element.tag) {
        case GUMBO_TAG_A:
            attribute = "href";
            break;
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_IFRAME:
            attribute = "src";
            break;
        default:
            break;
        }
        if (attribute) {
            const GumboAttribute* found = gumbo_get_attribute(&element.attributes, attribute);
            // Ours leaves out links to a place in the same page; so does this side.
            if (found && element.tag == GUMBO_TAG_A && found->value[0] == '#')
                found = nullptr;
            if (found) {
                std::string url;
                // A value that cannot be combined with the base is left out of the count.
                if (platform::CombineUrl(base, found->value, url))
                    urls.push_back(std::move(url));
            }
        }
        // Children go on last first, so the first one is popped first and links come out in
        // document order: A, B, C are pushed as C, B, A. Counting down to 1 and using i - 1 keeps
        // the unsigned index from wrapping when there are no children.
        for (unsigned i = element.children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
}

void ExtractWithGumbo(benchmark::State& state, const PageSet* set) {
    size_t links = 0;
    for (auto _ : state) {
        links = 0;
        for (const Page& page : set->pages) {
            GumboOutput* output =
                gumbo_parse_with_options(&kGumboDefaultOptions, page.text.data(), page.text.size());
            std::vector<std::string> urls;
            CollectGumboLinks(output->root, page.baseUrl, urls);
            links += urls.size();
            benchmark::DoNotOptimize(urls.data());
            // The attribute values belong to the output, so it may go only after the URLs are
            // collected; those are strings of their own. Freeing the tree is part of the timed
            // work.
            gumbo_destroy_output(&kGumboDefaultOptions, output);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->bytes));
    state.counters["links"] = static_cast<double>(links);
    state.counters["pages"] = static_cast<double>(set->pages.size());
}
#endif

/// A page of the given size: plain text lines without any tag, or links all along.
std::string MakePage(size_t size, bool withTags) {
    const std::string unit = withTags ? "<p><a href=\"../dir/page.htm\">text</a> <img src=x.gif>\n"
                                      : "plain text without any tag at all, line after line.\n";
    std::string page;
    page.reserve(size + unit.size());
    // Only whole units are added, so the page may exceed the size by less than one unit, which the
    // reserve allows for. For 1 MiB of plain text, 20165 lines of 52 bytes make 1048580 bytes, 4
    // more than asked.
    while (page.size() < size)
        page += unit;
    return page;
}

void ScanGrowingPage(benchmark::State& state, bool withTags) {
    // Built before the loop, so making the page is not timed.
    const std::string page = MakePage(static_cast<size_t>(state.range(0)), withTags);
    for (auto _ : state) {
        CHtmlParser parser;
        std::string title;
        CHtmlParser::StringList links, images, frames;
        parser.ParseText(page.c_str(), "http://h/a/b/index.htm", title, links, images, frames);
        benchmark::DoNotOptimize(links.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    // The requested size is the N of the linear fit that main asks for with Complexity.
    state.SetComplexityN(state.range(0));
}

/// Prints the usual table, then for each page set the speed of ours against gumbo's.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Runs after the normal table output and remembers one speed per benchmark. run_name has no
    // aggregate suffix, so single runs and their mean share a key and a later value replaces an
    // earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            if (found == run.counters.end())
                continue;
            // With repetitions the mean stands for the benchmark.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                speeds[run.run_name.str()] = found->second.value;
        }
    }

    // The keys must match the names main registers, "links/tarnwick/" or "links/gumbo/" and the
    // package.
    void PrintRatios(const std::vector<std::string>& packages) const {
        for (const std::string& package : packages) {
            const auto ours = speeds.find("links/tarnwick/" + package);
            const auto theirs = speeds.find("links/gumbo/" + package);
            // Either side may be missing, for instance when gumbo is not built in or a filter left
            // it out; the zero check guards the division.
            if (ours == speeds.end() || theirs == speeds.end() || theirs->second <= 0)
                continue;
            std::printf("%s: tarnwick %.1f MiB/s, gumbo %.1f MiB/s, ratio %.1fx\n", package.c_str(),
                        ours->second / kMiB, theirs->second / kMiB, ours->second / theirs->second);
        }
    }

  private:
    // The table prints bytes_per_second in binary units (MiB/s); the ratios use the same.
    static constexpr double kMiB = 1024.0 * 1024.0;
    std::map<std::string, double> speeds;
};

} // namespace

int main(int argc, char** argv) {
    // The benchmarks hold pointers to these elements until they run, so the vector is static and
    // never changes after it is filled.
    static const std::vector<PageSet> sets = {
        LoadPages("python3-doc", PythonDocFolders(), ".html", "https://docs.python.org/3/library/"),
        LoadPages("debian-reference-en", {"/usr/share/debian-reference"}, ".en.html",
                  "https://www.debian.org/doc/manuals/debian-reference/"),
    };
    std::vector<std::string> packages;
    for (const PageSet& set : sets) {
        if (set.pages.empty()) {
            std::printf("skipped %s: its pages are not installed\n", set.package.c_str());
            continue;
        }
        // Only sets with pages get here, so PrintRatios asks for no skipped ones.
        packages.push_back(set.package);
        benchmark::RegisterBenchmark(("links/tarnwick/" + set.package).c_str(), ExtractWithTarnwick,
                                     &set)
            ->Unit(benchmark::kMillisecond);
#ifdef TW_HAVE_GUMBO
        benchmark::RegisterBenchmark(("links/gumbo/" + set.package).c_str(), ExtractWithGumbo, &set)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    // Pages from 1 MiB to 100 MiB, with the times fitted to a line through oN; the fit's error
    // shows how far the scan is from linear.
    benchmark::RegisterBenchmark("scan/no_tags", ScanGrowingPage, false)
        ->RangeMultiplier(10)
        ->Range(1 << 20, 100 << 20)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);
    benchmark::RegisterBenchmark("scan/dense_tags", ScanGrowingPage, true)
        ->RangeMultiplier(8)
        ->Range(1 << 20, 64 << 20)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);

    benchmark::Initialize(&argc, argv);
    // The same object must be used for the run and for PrintRatios, as the speeds are gathered in
    // it while the benchmarks report.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(packages);
    benchmark::Shutdown();
    return 0;
}
