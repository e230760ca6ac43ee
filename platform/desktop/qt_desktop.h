#pragma once

#include "platform/desktop/desktop.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class QSystemTrayIcon;
class QWidget;

namespace platform {

/// The desktop of the program, drawn with Qt Widgets: message boxes, countdown boxes and
/// notifications as dialogs, the clipboard, the folder chooser, and the notification-area
/// icon as a QSystemTrayIcon whose clicks are posted to the owner window as the callback
/// message (WM_LBUTTONDBLCLK, WM_RBUTTONDOWN ...). Use it on the user-interface thread.
class QtDesktop : public Desktop {
  public:
    QtDesktop();
    ~QtDesktop() override;

    /// The icon that a tray entry's iconResource number stands for.
    void SetIcon(UINT resource, const QIcon& icon);
    /// The window boxes are centred on while it is visible (the main window).
    void SetAnchor(QWidget* anchor) { anchor_ = anchor; }
    /// Called with true before a modal box opens and with false after it closed, so the
    /// main window can keep other input away meanwhile.
    void SetModalObserver(std::function<void(bool)> observer) {
        modalObserver_ = std::move(observer);
    }

    int MessageBox(const std::string& text, const std::string& caption, UINT flags) override;
    int TimedMessageBox(CountdownBox& box) override;
    void Notification(std::unique_ptr<CountdownBox> box) override;
    bool GetClipboardText(std::string& text) override;
    bool SetClipboardText(const std::string& text) override;
    bool BrowseForFolder(const std::string& title, std::string& path) override;
    bool HasTray() override;
    bool AddTrayIcon(const TrayIcon& icon) override;
    bool ModifyTrayIcon(const TrayIcon& icon) override;
    bool DeleteTrayIcon(HWND owner, UINT id) override;

    /// The tray icon of an entry, null when there is none (tests).
    QSystemTrayIcon* TrayIconOf(HWND owner, UINT id) const;

  private:
    QWidget* Parent() const;
    void Modal(bool on) const;
    void Apply(QSystemTrayIcon& tray, const TrayIcon& icon) const;

    std::map<UINT, QIcon> icons_;
    std::map<std::pair<HWND, UINT>, std::unique_ptr<QSystemTrayIcon>> trays_;
    QPointer<QWidget> anchor_;
    std::function<void(bool)> modalObserver_;
};

/// The tooltip of a tray entry as the notification area takes it: at most 63 characters.
std::string TrayTip(const std::string& tip);

} // namespace platform
