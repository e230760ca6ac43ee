#include "ui/splash_screen.h"

#include "resources/string_table.h"
#include "ui/icons.h"
#include "ui/version.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace {
constexpr int kWidth = 420;
constexpr int kHeight = 220;
} // namespace

CSplashScreen::CSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(tr("Tarnwick is starting"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void CSplashScreen::ShowCentred() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    repaint();
}

void CSplashScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor("#3d8fe0"));
    sky.setColorAt(1, QColor("#163f7d"));
    painter.fillRect(rect(), sky);
    painter.setPen(QColor("#0f2f5c"));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    ProductIcon().paint(&painter, QRect(32, 56, 96, 96));
    painter.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(28);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(148, 60, width() - 160, 50), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(resources::LoadString(102)));
    QFont small = font();
    small.setPointSize(10);
    painter.setFont(small);
    painter.drawText(QRect(150, 110, width() - 160, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     tr("Internet accelerator, version %1").arg(kVersionText));
    painter.drawText(QRect(150, 134, width() - 160, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     tr("Starting..."));
}

void CSplashScreen::mousePressEvent(QMouseEvent*) {
    hide();
}
