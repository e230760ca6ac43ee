#include "ui/startup/splash_screen.h"

#include "ui/startup/art_image.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

CSplashScreen::CSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // High-density screens get the picture drawn at twice the size; others use the raw one.
    if (qApp->devicePixelRatio() > 1.0) {
        picture_ = QImage(":/art/splash@2x.png");
        picture_.setDevicePixelRatio(2.0);
    }
    if (picture_.isNull())
        picture_ = ArtImage(":/art/splash.argb", true);
    setWindowTitle(tr("Tarnwick is starting"));
    setFixedSize(kSplashWidth, kSplashHeight);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent); // the picture covers the whole window
}

void CSplashScreen::ShowCentred() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    repaint();
}

void CSplashScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull())
        painter.fillRect(rect(), QColor("#163f7d"));
    else
        painter.drawImage(rect(), picture_);
}

void CSplashScreen::mousePressEvent(QMouseEvent*) {
    hide();
}
