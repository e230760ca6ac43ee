#pragma once

#include <QIcon>

class QWidget;

/// The icons of the bookmark views, one of each kind, shared by every row: a folder of
/// thousands of bookmarks then decodes each image once, not once per row.
class CBookmarkIcons {
  public:
    enum Kind { Home, Folder, Link, kKindCount };

    /// The icon of the kind in the view's style; made again when the style changes.
    static const QIcon& Get(const QWidget* view, Kind kind);
};
