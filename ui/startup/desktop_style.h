#pragma once

#include <QProxyStyle>

/// The desktop's own style, with one change: the standard buttons of dialogs (OK, Cancel,
/// Yes, No) carry no icons, like every other button of the program, whatever the platform
/// theme asks for.
class CDesktopStyle : public QProxyStyle {
    Q_OBJECT

  public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
