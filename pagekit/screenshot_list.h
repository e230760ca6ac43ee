#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

/// The windows that `./run screenshots DIR` pictures. Each entry builds a top-level widget
/// (not yet shown, at its default size) that the runner shows, grabs into DIR/<file>.png,
/// then resizes to 400 x 320 and grabs again into DIR/<file>-400x320.png, and deletes.
struct CScreenshot {
    std::string file; ///< file name without extension, e.g. "options-general"
    std::function<std::unique_ptr<QWidget>()> build;
};

class CScreenshotList {
  public:
    void Add(std::string file, std::function<std::unique_ptr<QWidget>()> build) {
        entries_.push_back({std::move(file), std::move(build)});
    }
    const std::vector<CScreenshot>& Entries() const { return entries_; }

  private:
    std::vector<CScreenshot> entries_;
};

// Each UI library lists its own dialogs. Defined by the library named in the comment; the
// runner calls those that are linked into the program.
void AddOptionsScreenshots(CScreenshotList& list);     ///< ui/options (tw_ui_options)
void AddPerformanceScreenshots(CScreenshotList& list); ///< ui/performance (tw_ui_performance)
void AddPrefetchScreenshots(CScreenshotList& list);    ///< prefetch/page (tw_prefetch_page)
void AddOptimizeScreenshots(CScreenshotList& list);    ///< optimize/page (tw_optimize_page)
void AddMonitorScreenshots(CScreenshotList& list);     ///< monitor/page (tw_monitor_page)
void AddDiagnoseScreenshots(CScreenshotList& list);    ///< diagnose/page (tw_diagnose_page)
void AddDownloadScreenshots(CScreenshotList& list);    ///< download/page (tw_download_page)
void AddDownloadDialogScreenshots(CScreenshotList& list); ///< download/page (tw_download_page)
void AddBookmarkScreenshots(CScreenshotList& list);    ///< bookmarks/page (tw_bookmarks_page)
/// Gives the screenshot world a data folder in its home with a few bookmarks in it (before
/// the program starts).
void PrepareBookmarkScreenshots(); ///< bookmarks/page (tw_bookmarks_page)
void AddShellScreenshots(CScreenshotList& list);       ///< ui (the main dialog and its windows)
