// The Favorites tab's two views filled from a big home: a folder of 10 000 bookmarks in the
// contents list and a tree of 2 000 folders, each filled and painted once.
//   tw_bench_favorites [--benchmark_filter=...]     (QT_QPA_PLATFORM=offscreen is set)
#include "bookmarks/bookmark.h"
#include "bookmarks/page/bookmark_list.h"
#include "bookmarks/page/bookmark_tree.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::unique_ptr<CBookmark> MakeFolder(int items, int folders) {
    auto root = std::make_unique<CBookmark>(nullptr, "root");
    for (int i = 0; i < folders; ++i)
        root->AddChild(new CBookmark(root.get(), "folder " + std::to_string(i)));
    for (int i = 0; i < items; ++i)
        root->AddChild(new CBookmark(root.get(), "page " + std::to_string(i),
                                     "http://host" + std::to_string(i % 97) + ".example/p" +
                                         std::to_string(i)));
    return root;
}

void FillList(benchmark::State& state) {
    const auto folder = MakeFolder(10000, 0);
    for (auto _ : state) {
        CBookmarkList list;
        list.resize(400, 600);
        list.Fill(folder.get());
        benchmark::DoNotOptimize(list.grab());
    }
}

void FillTree(benchmark::State& state) {
    const auto root = MakeFolder(0, 2000);
    for (auto _ : state) {
        CBookmarkTree tree;
        tree.resize(300, 600);
        tree.Rebuild(*root);
        benchmark::DoNotOptimize(tree.grab());
    }
}

} // namespace

BENCHMARK(FillList)->Unit(benchmark::kMillisecond);
BENCHMARK(FillTree)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
