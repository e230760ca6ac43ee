/*
 * Draws each SVG into pixmaps of six sizes on the first call and returns the same icon from then
 * on; the application object must exist by then.
 */
#include "ui/icons.h"

namespace {

QIcon Rendered(const char* path) {
    const QIcon svg(path);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(svg.pixmap(size, size));
    return icon;
}

} // namespace

const QIcon& ProductIcon() {
    static const QIcon icon = Rendered(":/icons/tarnwick.svg");
    return icon;
}

const QIcon& PausedIcon() {
    static const QIcon icon = Rendered(":/icons/paused.svg");
    return icon;
}
