#pragma once

#include "platform/base/types.h"

#include <QMenu>

#include <functional>
#include <map>
#include <string>
#include <vector>

/// The tray menu: every command of the program. Its state texts follow the program's state
/// (UpdateTexts); choosing an item calls the command function with the item's id.
class CTrayMenu : public QMenu {
    Q_OBJECT

  public:
    explicit CTrayMenu(std::function<void(platform::UINT)> command, QWidget* parent = nullptr);

    /// "&Pause" or "&Resume", "&Hide Main Dialog" or "&Show Main Dialog", "Hide &Toolbar" or
    /// "Show &Toolbar"; the toolbar item is disabled when there is no toolbar window.
    void UpdateTexts(bool paused, bool mainHidden, bool toolbarShown, bool toolbarExists);
    QAction* Item(platform::UINT id) const;

    /// A browser the menu offers to start.
    struct Browser {
        platform::UINT command;
        std::string name;
        bool installed;
    };
    /// Chromium and Firefox are always listed, disabled when not installed; the Internet
    /// Explorer and Navigator stand-ins only when they are registered.
    void ShowBrowsers(const std::vector<Browser>& browsers);

  signals:
    /// The menu is about to open: the browsers it offers may be brought up to date.
    void Opening();

  private:
    void AddItem(platform::UINT id, const QString& text);

    std::function<void(platform::UINT)> command_;
    std::map<platform::UINT, QAction*> items_;
};
