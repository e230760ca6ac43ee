#pragma once

#include "platform/base/types.h"

#include <string>

namespace platform {

/// The rules of a message box that closes itself after a countdown. A dialog of the
/// desktop shows what it says and drives it: one OnTimer call per second, one OnCommand
/// call per button the user presses. The box ends when either call returns true; Result
/// then holds the button it ended with.
class CountdownBox {
  public:
    virtual ~CountdownBox() = default;

    virtual std::string Caption() const = 0;
    virtual std::string Text() const = 0;
    /// Button set and icon in the message-box flag vocabulary (MB_YESNO | MB_ICONQUESTION).
    virtual UINT Flags() const = 0;
    /// The seconds to show; the dialog shows them at start and after every tick.
    virtual int SecondsLeft() const = 0;

    virtual bool HasCheckBox() const = 0;
    virtual std::string CheckBoxLabel() const = 0;
    virtual bool IsChecked() const = 0;

    /// One tick of the 1-second timer. True when the box has ended.
    virtual bool OnTimer() = 0;
    /// A command (IDOK, IDCANCEL, IDYES, IDNO, IDCLOSE or a control id) together with the
    /// check box's state at that moment. True when the box has ended.
    virtual bool OnCommand(int id, bool checked) = 0;

    virtual bool IsEnded() const = 0;
    virtual int Result() const = 0;
    virtual bool IsTimedOut() const = 0;
};

} // namespace platform
