/*
 * Keeps one icon per kind and fetches all three anew when the view's style differs from the last
 * one.
 */
#include "bookmarks/page/bookmark_icons.h"

#include <QPointer>
#include <QStyle>
#include <QWidget>

const QIcon& CBookmarkIcons::Get(const QWidget* view, Kind kind) {
    static QPointer<QStyle> style;
    static QIcon icons[kKindCount];
    QStyle* current = view->style();
    // The QPointer turns null when its style is destroyed, so a new style at the same address
    // still refills the icons.
    if (style != current) {
        style = current;
        icons[Home] = current->standardIcon(QStyle::SP_DirHomeIcon);
        icons[Folder] = current->standardIcon(QStyle::SP_DirIcon);
        icons[Link] = current->standardIcon(QStyle::SP_FileLinkIcon);
    }
    return icons[kind];
}
