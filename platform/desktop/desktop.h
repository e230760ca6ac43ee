#pragma once

#include "platform/base/types.h"

#include <memory>
#include <string>

// What the engine asks of the desktop: message boxes, self-closing boxes, notifications,
// opening a file or URL, the clipboard, a folder chooser and the notification-area icon.
// The program installs its Qt implementation; tests install a RecordingDesktop. With
// nothing installed every box answers its default button at once and shows nothing.
namespace platform {

class CountdownBox;

// Message-box flags: a button set in the low four bits, an icon in the next four, the
// default button in the third nibble.
constexpr UINT MB_OK = 0;
constexpr UINT MB_OKCANCEL = 1;
constexpr UINT MB_ABORTRETRYIGNORE = 2;
constexpr UINT MB_YESNOCANCEL = 3;
constexpr UINT MB_YESNO = 4;
constexpr UINT MB_RETRYCANCEL = 5;
constexpr UINT MB_ICONERROR = 16;
constexpr UINT MB_ICONQUESTION = 32;
constexpr UINT MB_ICONWARNING = 48;
constexpr UINT MB_ICONINFORMATION = 64;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_TYPEMASK = 0x0F;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFMASK = 0xF00;

// Message-box results (and the command ids of their buttons).
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;

/// The button a box with these flags answers when the user just presses Enter.
int DefaultButton(UINT flags);

/// Mouse messages that the notification-area icon posts as lParam of its callback message.
constexpr LPARAM WM_MOUSEMOVE = 0x0200;
constexpr LPARAM WM_LBUTTONDOWN = 0x0201;
constexpr LPARAM WM_LBUTTONDBLCLK = 0x0203;
constexpr LPARAM WM_RBUTTONDOWN = 0x0204;

/// The notification-area icon: one entry, identified by its owner window and id, whose
/// mouse events are posted to the owner as `callbackMessage` (wParam id, lParam the mouse
/// message).
struct TrayIcon {
    HWND owner = 0;
    UINT id = 0;
    UINT callbackMessage = 0;
    UINT iconResource = 0;
    std::string tip;
};

class Desktop {
  public:
    virtual ~Desktop() = default;

    /// A modal box; the button pressed. Boxes are application-modal: the program's other
    /// windows take no input while one is open.
    virtual int MessageBox(const std::string& text, const std::string& caption, UINT flags);
    /// Shows the countdown box modally and drives it until it ends; its Result.
    virtual int TimedMessageBox(CountdownBox& box);
    /// Shows the countdown box without waiting: the desktop owns it from now on, drives it
    /// and deletes it when it ends.
    virtual void Notification(std::unique_ptr<CountdownBox> box);

    /// Opens a file or URL with the user's preferred program (xdg-open, without a shell).
    virtual bool Open(const std::string& target, std::string& errorText);

    virtual bool GetClipboardText(std::string& text);
    virtual bool SetClipboardText(const std::string& text);

    /// The folder chooser with an edit box, file-system folders only; false when cancelled.
    /// `path` holds the starting folder on entry.
    virtual bool BrowseForFolder(const std::string& title, std::string& path);

    /// Whether the desktop has a notification area to show the icon in.
    virtual bool HasTray();
    virtual bool AddTrayIcon(const TrayIcon& icon);
    /// Changes the icon and tip of the entry with the same owner and id.
    virtual bool ModifyTrayIcon(const TrayIcon& icon);
    virtual bool DeleteTrayIcon(HWND owner, UINT id);

    /// The desktop in force: the installed one, else a default that shows nothing.
    static Desktop& Current();
    /// Installs a desktop for the whole process; nullptr restores the default. The caller
    /// keeps ownership and keeps it alive while installed. Returns the one installed before
    /// (nullptr for the default).
    static Desktop* Install(Desktop* desktop);
};

/// Installs a desktop for the life of the object and restores the previous one after.
class ScopedDesktop {
  public:
    explicit ScopedDesktop(Desktop& desktop);
    ~ScopedDesktop();
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

  private:
    Desktop* previous_;
};

} // namespace platform
