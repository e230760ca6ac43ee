/*
 * Keeps in memory what it is asked to show and answers from queues that a test fills beforehand.
 * Message and timed boxes are recorded first and then take one answer from the front of the same
 * queue, so answers must be queued in the order the boxes will open; folders have a queue of their
 * own. Notifications are recorded but take no answer. One mutex guards this state, and the readers
 * return copies, except that Notifications gives pointers to boxes still held here.
 */
#include "platform/desktop/recording_desktop.h"

#include "platform/base/error.h"
#include "platform/desktop/countdown_box.h"

#include <algorithm>

namespace platform {

void RecordingDesktop::QueueAnswer(int button, bool checked) {
    std::lock_guard guard(lock_);
    answers_.push_back({button, checked, false});
}

void RecordingDesktop::QueueTimeOut() {
    std::lock_guard guard(lock_);
    // The button is a filler: TimedMessageBox runs the timer instead of pressing it, and
    // MessageBox takes the default button.
    answers_.push_back({IDOK, false, true});
}

void RecordingDesktop::QueueFolder(const std::string& path) {
    std::lock_guard guard(lock_);
    folders_.push_back(path);
}

void RecordingDesktop::FailOpens(const std::string& errorText) {
    std::lock_guard guard(lock_);
    openError_ = errorText;
}

std::vector<RecordingDesktop::ShownBox> RecordingDesktop::Boxes() const {
    std::lock_guard guard(lock_);
    return boxes_;
}

std::vector<std::string> RecordingDesktop::Opened() const {
    std::lock_guard guard(lock_);
    return opened_;
}

std::vector<CountdownBox*> RecordingDesktop::Notifications() const {
    std::lock_guard guard(lock_);
    std::vector<CountdownBox*> boxes;
    for (const auto& box : notifications_)
        boxes.push_back(box.get());
    return boxes;
}

std::vector<TrayIcon> RecordingDesktop::TrayIcons() const {
    std::lock_guard guard(lock_);
    return tray_;
}

// Destroys the kept notification boxes, so pointers got from Notifications dangle afterwards. Tray
// icons, the clipboard and the error text for Open stay as they are.
void RecordingDesktop::Clear() {
    std::lock_guard guard(lock_);
    answers_.clear();
    folders_.clear();
    boxes_.clear();
    opened_.clear();
    notifications_.clear();
}

bool RecordingDesktop::TakeAnswer(Answer& answer) {
    std::lock_guard guard(lock_);
    if (answers_.empty())
        return false;
    answer = answers_.front();
    answers_.pop_front();
    return true;
}

RecordingDesktop::ShownBox RecordingDesktop::Describe(BoxKind kind, const CountdownBox& box) {
    ShownBox shown{kind, box.Text(), box.Caption(), box.Flags(), {}};
    if (box.HasCheckBox())
        shown.checkBoxLabel = box.CheckBoxLabel();
    return shown;
}

int RecordingDesktop::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
    {
        // The lock must end with this block, because TakeAnswer locks the same mutex and it is not
        // recursive.
        std::lock_guard guard(lock_);
        boxes_.push_back({BoxKind::Message, text, caption, flags, {}});
    }
    Answer answer;
    // A plain message box has no timer, so a queued time-out is used up and counts as the default
    // button.
    if (!TakeAnswer(answer) || answer.timeOut)
        return DefaultButton(flags);
    return answer.button;
}

int RecordingDesktop::TimedMessageBox(CountdownBox& box) {
    {
        std::lock_guard guard(lock_);
        boxes_.push_back(Describe(BoxKind::Timed, box));
    }
    Answer answer;
    if (!TakeAnswer(answer))
        answer.button = DefaultButton(box.Flags());
    // The lock is not held from here on, so whatever OnTimer or OnCommand runs can call this
    // desktop without a deadlock.
    if (answer.timeOut) {
        // Nobody answers: the one-second timer runs until the box gives up. The bound only
        // guards against a box that never ends.
        for (int tick = 0; tick < 1000000 && !box.OnTimer(); ++tick) {
        }
        return box.Result();
    }
    if (box.OnCommand(answer.button, answer.checked))
        return box.Result();
    // The box refused the command (a Yes/No box ignores OK and Cancel): report the refusal
    // the way the user would see it, by the box staying open until it times out.
    for (int tick = 0; tick < 1000000 && !box.OnTimer(); ++tick) {
    }
    return box.Result();
}

void RecordingDesktop::Notification(std::unique_ptr<CountdownBox> box) {
    if (!box)
        return;
    std::lock_guard guard(lock_);
    // Describe has to read the box before the move below empties the pointer.
    boxes_.push_back(Describe(BoxKind::Notification, *box));
    notifications_.push_back(std::move(box));
}

bool RecordingDesktop::Open(const std::string& target, std::string& errorText) {
    std::lock_guard guard(lock_);
    // The target is recorded whether or not the open then fails.
    opened_.push_back(target);
    if (openError_.empty())
        return true;
    SetLastError(ERROR_FILE_NOT_FOUND);
    errorText = openError_;
    return false;
}

bool RecordingDesktop::GetClipboardText(std::string& text) {
    std::lock_guard guard(lock_);
    if (!hasClipboard_)
        return false;
    text = clipboard_;
    return true;
}

bool RecordingDesktop::SetClipboardText(const std::string& text) {
    std::lock_guard guard(lock_);
    clipboard_ = text;
    hasClipboard_ = true;
    return true;
}

bool RecordingDesktop::BrowseForFolder(const std::string&, std::string& path) {
    std::lock_guard guard(lock_);
    if (folders_.empty())
        return false;
    std::string chosen = folders_.front();
    folders_.pop_front();
    // An empty path is used up too and leaves the caller's path unchanged: with "" and "/a"
    // queued, the first call returns false and the second gives "/a".
    if (chosen.empty())
        return false;
    path = chosen;
    return true;
}

bool RecordingDesktop::AddTrayIcon(const TrayIcon& icon) {
    std::lock_guard guard(lock_);
    for (const TrayIcon& shown : tray_) {
        if (shown.owner == icon.owner && shown.id == icon.id)
            return false;
    }
    tray_.push_back(icon);
    return true;
}

bool RecordingDesktop::ModifyTrayIcon(const TrayIcon& icon) {
    std::lock_guard guard(lock_);
    for (TrayIcon& shown : tray_) {
        if (shown.owner != icon.owner || shown.id != icon.id)
            continue;
        // Owner and id form the key. Just these two fields are replaced; the rest stays as given
        // to AddTrayIcon.
        shown.iconResource = icon.iconResource;
        shown.tip = icon.tip;
        return true;
    }
    return false;
}

bool RecordingDesktop::DeleteTrayIcon(HWND owner, UINT id) {
    std::lock_guard guard(lock_);
    auto found = std::find_if(tray_.begin(), tray_.end(), [&](const TrayIcon& shown) {
        return shown.owner == owner && shown.id == id;
    });
    if (found == tray_.end())
        return false;
    tray_.erase(found);
    return true;
}

} // namespace platform
