#pragma once

#include "platform/base/types.h"
#include "platform/desktop/desktop.h"

#include <string>

// Message boxes of the program, all titled with the product name, and error texts. They
// run on the user-interface thread and go through platform::Desktop::Current().

/// A modal box; the button pressed. `flags` combine a button set and an icon (MB_*). When
/// the box fails the result is IDCANCEL.
int ShowMessage(const std::string& text, platform::UINT flags = platform::MB_OK);
int ShowMessageId(unsigned id, platform::UINT buttons = platform::MB_OK, platform::UINT icon = 0);

/// A box that closes itself after 20 seconds (Yes for a Yes/No box, else OK); the button
/// pressed.
int ShowTimedMessage(const std::string& text, platform::UINT buttons, platform::UINT icon);
int ShowTimedMessageId(unsigned id, platform::UINT buttons, platform::UINT icon);
/// The same with a check box labelled `optionCaption`; `option` receives its state.
int ShowTimedMessageWithOption(const std::string& text, platform::UINT buttons, platform::UINT icon,
                               const std::string& optionCaption, bool& option);
int ShowTimedMessageWithOptionId(unsigned id, platform::UINT buttons, platform::UINT icon,
                                 const std::string& optionCaption, bool& option);

/// A self-closing box (20 seconds) that is not waited for: the call returns at once.
void ShowNotification(const std::string& text, platform::UINT icon);

/// The system's text for an error number, ending with the system's line break "\r\n".
std::string SystemErrorText(platform::DWORD code);
