/*
 * Shows the program's message boxes through the current desktop. The variants taking a number load
 * the text and pass it to their text counterparts; the timed ones fill a CTimeoutBox and run it
 * through RunTimedBox. An exception from the desktop while showing a box does not reach the
 * caller: it becomes IDCANCEL, or is dropped for a notification.
 */
#include "app/errors/error_reporting.h"

#include "app/timeout_box.h"
#include "platform/base/error.h"
#include "resources/string_table.h"

#include <memory>

namespace {

constexpr int kTimedSeconds = 20;
constexpr unsigned kProductNameId = 102;

int RunTimedBox(CTimeoutBox& box) {
    try {
        // The box stays with the caller, which can still read its check box after the call,
        // whether or not showing it succeeded.
        return platform::Desktop::Current().TimedMessageBox(box);
    } catch (...) {
        return platform::IDCANCEL;
    }
}

} // namespace

int ShowMessage(const std::string& text, platform::UINT flags) {
    try {
        // The title is loaded inside the try as well, so a failure there also ends as IDCANCEL.
        return platform::Desktop::Current().MessageBox(text, resources::LoadString(kProductNameId),
                                                       flags);
    } catch (...) {
        return platform::IDCANCEL;
    }
}

int ShowMessageId(unsigned id, platform::UINT buttons, platform::UINT icon) {
    return ShowMessage(resources::LoadString(id), buttons | icon);
}

int ShowTimedMessage(const std::string& text, platform::UINT buttons, platform::UINT icon) {
    CTimeoutBox box;
    box.Setup(text, static_cast<int>(buttons), static_cast<int>(icon), kTimedSeconds);
    return RunTimedBox(box);
}

int ShowTimedMessageId(unsigned id, platform::UINT buttons, platform::UINT icon) {
    return ShowTimedMessage(resources::LoadString(id), buttons, icon);
}

int ShowTimedMessageWithOption(const std::string& text, platform::UINT buttons, platform::UINT icon,
                               const std::string& optionCaption, bool& option) {
    CTimeoutBox box;
    box.Setup(text, static_cast<int>(buttons), static_cast<int>(icon), kTimedSeconds);
    box.SetCheckBox(optionCaption);
    int result = RunTimedBox(box);
    // Assigned on the failure path too, so `option` always receives the box's state, even when the
    // result is IDCANCEL.
    option = box.IsChecked();
    return result;
}

int ShowTimedMessageWithOptionId(unsigned id, platform::UINT buttons, platform::UINT icon,
                                 const std::string& optionCaption, bool& option) {
    return ShowTimedMessageWithOption(resources::LoadString(id), buttons, icon, optionCaption,
                                      option);
}

void ShowNotification(const std::string& text, platform::UINT icon) {
    // On the heap, unlike the boxes above, because it has to outlive this call. Ownership passes
    // to the desktop with the move, after which `box` is empty and must not be used.
    auto box = std::make_unique<CTimeoutBox>();
    box->Setup(text, platform::MB_OK, static_cast<int>(icon), kTimedSeconds);
    box->SetModeless(true);
    try {
        platform::Desktop::Current().Notification(std::move(box));
    } catch (...) {
        // A notification that cannot be shown is dropped; nobody waits for it.
    }
}

std::string SystemErrorText(platform::DWORD code) {
    return platform::ErrorText(code) + "\r\n";
}
