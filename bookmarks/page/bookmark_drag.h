#pragma once

#include <QString>

#include <memory>
#include <vector>

class CBookmark;
class QMimeData;
class QWidget;

/// Bookmarks dragged inside the program. The drag data names only the kind of source and
/// a number valid in this process; the nodes stay in the one drag that runs, so data that
/// another program offers in the same format can never point at anything.
class CBookmarkDrag {
  public:
    enum Source { FromTree = 1, FromList = 2, FromHistory = 3 };
    static constexpr const char* kMimeType = "application/x-tw-3.0-bookmark";

    /// Runs a move drag of the nodes from `source`. Nodes of kind FromHistory are new and
    /// parentless: those no drop took are deleted when the drag ends. True when dropped.
    static bool Run(QWidget* source, Source kind, std::vector<CBookmark*> nodes);

    /// The drag that runs while this object lives (only one at a time).
    CBookmarkDrag(Source kind, std::vector<CBookmark*> nodes);
    ~CBookmarkDrag();
    CBookmarkDrag(const CBookmarkDrag&) = delete;
    CBookmarkDrag& operator=(const CBookmarkDrag&) = delete;
    /// The data that names this drag.
    QMimeData* MakeData() const;
    /// The nodes of the running drag when the data is ours; null otherwise.
    static const CBookmarkDrag* From(const QMimeData* data);

    Source Kind() const { return kind; }
    const std::vector<CBookmark*>& Nodes() const { return nodes; }
    /// Whether every node may move into the folder.
    bool CanMoveTo(const CBookmark& folder) const;
    /// Moves every node into the folder; false when one could not move.
    bool MoveTo(CBookmark& folder) const;

  private:
    Source kind = FromTree;
    std::vector<CBookmark*> nodes;
    unsigned serial = 0;
};

/// A link that a browser or another program drops: its URL and, when offered, its title.
struct CDroppedUrl {
    QString url;
    QString title;
};
/// The links of dropped data that is not ours; empty when it holds none.
std::vector<CDroppedUrl> DroppedUrls(const QMimeData* data);
