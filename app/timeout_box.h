#pragma once

#include "platform/desktop/countdown_box.h"

#include <string>

/// A message box that closes itself: it counts the seconds down once a second and, when
/// nobody answered, ends with Yes (Yes/No boxes) or OK and the timed-out flag. A Yes/No box
/// must be answered: OK, Cancel and close (Escape, the close box) are ignored. A dialog of
/// the desktop shows it and drives it through the CountdownBox operations.
class CTimeoutBox : public platform::CountdownBox {
  public:
    CTimeoutBox() = default;

    /// `buttons` 4 (MB_YESNO) is Yes and No, anything else OK; `icon` 16, 32 or 48 is error,
    /// question or warning, anything else information. The caption follows the icon.
    void Setup(const std::string& text, int buttons, int icon, int seconds = 10);
    /// Shows the check box with this label ("&Do not prompt in the future" when empty).
    void SetCheckBox(const std::string& label = {});
    /// Modeless boxes are owned by the desktop, which deletes them when they end.
    void SetModeless(bool on) { modeless = on; }
    bool IsModeless() const { return modeless; }
    bool IsYesNo() const { return buttons == 4; }

    std::string Caption() const override { return caption; }
    std::string Text() const override { return text; }
    platform::UINT Flags() const override;
    int SecondsLeft() const override { return secondsLeft; }
    bool HasCheckBox() const override { return showCheckBox; }
    std::string CheckBoxLabel() const override { return checkBoxLabel; }
    bool IsChecked() const override { return checked; }

    bool OnTimer() override;
    bool OnCommand(int id, bool checkBoxState) override;

    bool IsEnded() const override { return ended; }
    int Result() const override { return result; }
    bool IsTimedOut() const override { return timedOut; }

  private:
    bool End(int button);

    std::string text;
    int buttons = 0;
    int icon = 0;
    int secondsLeft = 10;
    std::string caption;
    bool timedOut = false;
    bool modeless = false;
    bool showCheckBox = false;
    std::string checkBoxLabel;
    bool checked = false;
    bool ended = false;
    int result = 0;
};
