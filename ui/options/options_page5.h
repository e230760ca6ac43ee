#pragma once

#include "browser/bridge_install.h"
#include "ui/options/base_options_page.h"

class QLabel;
class QPushButton;

/// The "Browsers" page: for Chromium and Firefox, whether the bridge that links the
/// Tarnwick extension to the program is registered for this user, buttons that register
/// or remove it at once, and the step the user takes in the browser.
class COptionsPage5 : public CBaseOptionsPage {
    Q_OBJECT

  public:
    explicit COptionsPage5(QWidget* parent = nullptr);

  private:
    struct Row {
        CBridgeInstall::Browser browser;
        QLabel* state = nullptr;
        QPushButton* install = nullptr;
        QPushButton* remove = nullptr;
    };

    QWidget* BuildRow(Row& row, const QString& name);
    void ShowState(Row& row);
    void Install(Row& row);
    void Remove(Row& row);

    Row rows_[2];
};
