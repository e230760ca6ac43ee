#pragma once

#include <QImage>
#include <QWidget>

/// The start-up picture (the product icon, name and version, drawn when the program is built)
/// on a frameless window centred on the screen. A click hides it; the main dialog deletes it when
/// its start-up is done.
class CSplashScreen : public QWidget {
    Q_OBJECT

  public:
    explicit CSplashScreen(QWidget* parent = nullptr);
    /// Shows it centred on the primary screen and paints it at once.
    void ShowCentred();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QImage picture_;
};
