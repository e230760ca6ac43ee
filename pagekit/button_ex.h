#pragma once

#include <QPushButton>

/// A push button with a small downward arrow at its right end: it opens a menu.
class CButtonEx : public QPushButton {
    Q_OBJECT

  public:
    explicit CButtonEx(const QString& text, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;
};
