// tw_render_art OUTDIR SOURCEDIR: draws, at build time, the pictures the program shows while it
// starts: the product and paused icons at the sizes windows and the tray use, and the splash
// picture. They are written as raw pixels (see ui/startup/art_image.h) that the program uses in
// place, which keeps the SVG renderer, the image decoders and the font work out of its
// start-up. The splash picture for high-density screens, needed there only, is a PNG.
#include "resources/string_table.h"
#include "ui/startup/art_image.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

#include <QFile>

#include <cstdint>
#include <cstdio>

namespace {

/// Writes the picture as the program reads it back: a header, then the rows of pixels.
bool SaveRaw(const QImage& picture, const QString& path) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ArtHeader header;
    header.width = static_cast<uint32_t>(image.width());
    header.height = static_cast<uint32_t>(image.height());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool written = file.write(reinterpret_cast<const char*>(&header), sizeof header) ==
                   static_cast<qint64>(sizeof header);
    for (int y = 0; y < image.height() && written; ++y) {
        const qint64 bytes = image.width() * 4;
        written = file.write(reinterpret_cast<const char*>(image.constScanLine(y)), bytes) == bytes;
    }
    return written && file.flush();
}

bool RenderIcon(QSvgRenderer& svg, int size, const QString& path) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    return SaveRaw(image, path);
}

bool RenderIcons(const QString& svgPath, const QString& name, const QDir& out) {
    QSvgRenderer svg(svgPath);
    if (!svg.isValid()) {
        std::fprintf(stderr, "tw_render_art: cannot read %s\n", qPrintable(svgPath));
        return false;
    }
    for (int size : kArtIconSizes) {
        if (!RenderIcon(svg, size, out.filePath(QString("%1-%2.argb").arg(name).arg(size))))
            return false;
    }
    return true;
}

void PaintSplash(QPainter& painter, QSvgRenderer& icon) {
    const QRect area(0, 0, kSplashWidth, kSplashHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kSplashHeight);
    sky.setColorAt(0, QColor("#3d8fe0"));
    sky.setColorAt(1, QColor("#163f7d"));
    painter.fillRect(area, sky);
    painter.setPen(QColor("#0f2f5c"));
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    icon.render(&painter, QRectF(32, 56, 96, 96));

    painter.setPen(Qt::white);
    QFont title = painter.font();
    title.setPointSize(28);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(148, 60, kSplashWidth - 160, 50), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(resources::LoadString(102)));
    QFont small = painter.font();
    small.setPointSize(10);
    small.setBold(false);
    painter.setFont(small);
    painter.drawText(QRect(150, 110, kSplashWidth - 160, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QString("Internet accelerator, version %1").arg(TW_VERSION_TEXT));
    painter.drawText(QRect(150, 134, kSplashWidth - 160, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QString("Starting..."));
}

bool RenderSplash(const QString& iconPath, int scale, const QString& path) {
    QSvgRenderer icon(iconPath);
    QImage image(kSplashWidth * scale, kSplashHeight * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    PaintSplash(painter, icon);
    painter.end();
    return scale == 1 ? SaveRaw(image, path) : image.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tw_render_art OUTDIR SOURCEDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QDir icons(QString::fromLocal8Bit(argv[2]) + "/resources/icons");
    if (!QDir().mkpath(out.path()))
        return 1;
    const QString product = icons.filePath("tarnwick.svg");
    const bool done = RenderIcons(product, "tarnwick", out) &&
                      RenderIcons(icons.filePath("paused.svg"), "paused", out) &&
                      RenderSplash(product, 1, out.filePath("splash.argb")) &&
                      RenderSplash(product, 2, out.filePath("splash@2x.png"));
    if (!done)
        std::fprintf(stderr, "tw_render_art: could not write the pictures to %s\n",
                     qPrintable(out.path()));
    return done ? 0 : 1;
}
