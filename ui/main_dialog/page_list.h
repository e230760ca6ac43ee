#pragma once

#include <QString>

#include <functional>
#include <vector>

class CBasePage;
class QWidget;

/// The main dialog's pages, as the tabs show them (later pages: Favorites, Optimize,
/// Diagnose, Modem, Download, each added here by its own subsystem).
enum class PageKind { Prefetch, Performance, Bookmark, Optimizer, Diagnose, Modem, Download };

struct CPageEntry {
    PageKind kind;
    /// Builds the page as a child of `parent`; null when it cannot be made.
    std::function<CBasePage*(QWidget* parent)> create;
    /// The tab's text. A page that has one and is not the first tab is made right after the
    /// main window first shows (or when something needs it first); its tab is there from
    /// the start. A page without one is made at start.
    QString title;
};

/// The pages that exist in this build, in tab order.
std::vector<CPageEntry> PageList();
