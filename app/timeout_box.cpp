#include "app/timeout_box.h"

#include "platform/desktop/desktop.h"
#include "resources/string_table.h"

namespace {

// The caption of each icon kind: string number and the text used when the table lacks it.
std::string CaptionFor(int icon) {
    unsigned id = 189;
    const char* fallback = "Information";
    if (icon == platform::MB_ICONERROR) {
        id = 186;
        fallback = "Error";
    } else if (icon == platform::MB_ICONQUESTION) {
        id = 188;
        fallback = "Question";
    } else if (icon == platform::MB_ICONWARNING) {
        id = 187;
        fallback = "Warning";
    }
    std::string text = resources::LoadString(id);
    return text.empty() ? fallback : text;
}

int IconFlag(int icon) {
    if (icon == platform::MB_ICONERROR || icon == platform::MB_ICONQUESTION ||
        icon == platform::MB_ICONWARNING)
        return icon;
    return platform::MB_ICONINFORMATION;
}

} // namespace

void CTimeoutBox::Setup(const std::string& boxText, int buttonSet, int iconKind, int seconds) {
    text = boxText;
    buttons = buttonSet == platform::MB_YESNO ? platform::MB_YESNO : platform::MB_OK;
    icon = IconFlag(iconKind);
    secondsLeft = seconds < 0 ? 0 : seconds;
    caption = CaptionFor(iconKind);
    timedOut = false;
    ended = false;
    result = 0;
}

void CTimeoutBox::SetCheckBox(const std::string& label) {
    showCheckBox = true;
    checkBoxLabel = label.empty() ? "&Do not prompt in the future" : label;
}

platform::UINT CTimeoutBox::Flags() const {
    return static_cast<platform::UINT>(buttons | icon);
}

bool CTimeoutBox::End(int button) {
    ended = true;
    result = button;
    return true;
}

bool CTimeoutBox::OnTimer() {
    if (ended)
        return true;
    --secondsLeft;
    if (secondsLeft >= 0)
        return false;
    secondsLeft = 0;
    timedOut = true;
    return End(IsYesNo() ? platform::IDYES : platform::IDOK);
}

bool CTimeoutBox::OnCommand(int id, bool checkBoxState) {
    if (ended)
        return true;
    // Every command first takes the check box's state, whatever it then does.
    checked = checkBoxState;
    if (IsYesNo()) {
        if (id == platform::IDYES || id == platform::IDNO)
            return End(id);
        return false;
    }
    // An OK box ends with OK however it is closed: OK, Escape or the close box.
    if (id == platform::IDOK || id == platform::IDCANCEL || id == platform::IDCLOSE)
        return End(platform::IDOK);
    return false;
}
