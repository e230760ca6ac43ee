#include "ui/startup/first_instance.h"

#include "platform/base/error.h"
#include "platform/window/window.h"
#include "pagekit/messages.h"

CFirstInstance::Outcome CFirstInstance::Acquire() {
    if (!area_.Create(kAreaName, sizeof(platform::DWORD)))
        return Outcome::Failed;
    if (platform::GetLastError() != platform::ERROR_ALREADY_EXISTS)
        return Outcome::First;
    running_ = area_.ReadDword();
    area_.Close();
    return Outcome::Running;
}

bool CFirstInstance::ShowRunning() const {
    return running_ != 0 && platform::PostMessage(running_, WM_TW_SHOW_MAIN, 0, 0);
}

void CFirstInstance::SetWindow(platform::HWND window) {
    area_.WriteDword(window);
}
