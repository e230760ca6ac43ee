#include "ui/startup/icons.h"

#include "ui/startup/art_image.h"

#include <QPixmap>

namespace {

QIcon Drawn(const char* name) {
    QIcon icon;
    for (int size : kArtIconSizes) {
        const QImage image = ArtImage(QString(":/art/%1-%2.argb").arg(name).arg(size).toLatin1());
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

const QIcon& ProductIcon() {
    static const QIcon icon = Drawn("tarnwick");
    return icon;
}

const QIcon& PausedIcon() {
    static const QIcon icon = Drawn("paused");
    return icon;
}
