#pragma once

#include "platform/desktop/countdown_box.h"
#include "platform/desktop/desktop.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

/// A desktop for tests of every subsystem: it shows nothing, records every box, open,
/// clipboard and tray call, and answers boxes from a queue of prepared answers (the
/// default button when the queue is empty). Thread-safe.
class RecordingDesktop : public Desktop {
  public:
    enum class BoxKind { Message, Timed, Notification };

    struct ShownBox {
        BoxKind kind = BoxKind::Message;
        std::string text;
        std::string caption;
        UINT flags = 0;
        std::string checkBoxLabel; ///< empty when the box has no check box
    };

    /// How the next box is answered: a button pressed (with the check box state for boxes
    /// that have one), or, for a countdown box, nobody answering until it times out.
    struct Answer {
        int button = IDOK;
        bool checked = false;
        bool timeOut = false;
    };

    void QueueAnswer(int button, bool checked = false);
    void QueueTimeOut();
    /// The next BrowseForFolder returns this path (an empty path: the user cancels).
    void QueueFolder(const std::string& path);
    /// Makes Open fail with this error text (empty: Open succeeds again).
    void FailOpens(const std::string& errorText);

    std::vector<ShownBox> Boxes() const;
    std::vector<std::string> Opened() const;
    /// The notification boxes handed over, still owned by this desktop; a test can drive
    /// them with OnTimer.
    std::vector<CountdownBox*> Notifications() const;
    /// The tray icons currently shown.
    std::vector<TrayIcon> TrayIcons() const;
    void Clear();

    int MessageBox(const std::string& text, const std::string& caption, UINT flags) override;
    int TimedMessageBox(CountdownBox& box) override;
    void Notification(std::unique_ptr<CountdownBox> box) override;
    bool Open(const std::string& target, std::string& errorText) override;
    bool GetClipboardText(std::string& text) override;
    bool SetClipboardText(const std::string& text) override;
    bool BrowseForFolder(const std::string& title, std::string& path) override;
    bool AddTrayIcon(const TrayIcon& icon) override;
    bool ModifyTrayIcon(const TrayIcon& icon) override;
    bool DeleteTrayIcon(HWND owner, UINT id) override;

  private:
    bool TakeAnswer(Answer& answer);
    static ShownBox Describe(BoxKind kind, const CountdownBox& box);

    mutable std::mutex lock_;
    std::deque<Answer> answers_;
    std::deque<std::string> folders_;
    std::vector<ShownBox> boxes_;
    std::vector<std::string> opened_;
    std::string openError_;
    bool hasClipboard_ = false;
    std::string clipboard_;
    std::vector<std::unique_ptr<CountdownBox>> notifications_;
    std::vector<TrayIcon> tray_;
};

} // namespace platform
