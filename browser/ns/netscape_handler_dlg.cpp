/*
 * Asks whether to take back Netscape's http handler entry and carries out the answer. DoModal gets
 * the answer from the installed runner, or from a plain message box when there is none, then
 * stores the prompt choice and calls RestoreHandler on Yes.
 */
#include "browser/ns/netscape_handler_dlg.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "resources/string_table.h"

using namespace platform;

namespace {

constexpr const char* kProtocolsKey =
    "Software\\Netscape\\Netscape Navigator\\Automation Protocols";
constexpr unsigned kRestored = 111;
constexpr unsigned kNotRestored = 110;

CNetscapeHandlerDlg::Runner& TheRunner() {
    static CNetscapeHandlerDlg::Runner runner;
    return runner;
}

/// Without a user interface: the same question as a plain box, without the check box.
int PlainBox(CNetscapeHandlerDlg&) {
    std::string text = std::string(CNetscapeHandlerDlg::kText) + "\r\n\r\n" +
                       CNetscapeHandlerDlg::kNoteNo + "\r\n" + CNetscapeHandlerDlg::kNoteRestart;
    return ShowMessage(text, MB_YESNO | MB_ICONWARNING);
}

} // namespace

void CNetscapeHandlerDlg::SetRunner(Runner runner) {
    TheRunner() = std::move(runner);
}

int CNetscapeHandlerDlg::DoModal() {
    int answer = TheRunner() ? TheRunner()(*this) : PlainBox(*this);
    // The choice counts whichever button was pressed. PlainBox has no check box and leaves the
    // flag as it was.
    if (doNotPrompt)
        TheOptions().promptNsHttpHandler = 0;
    if (answer == IDYES)
        RestoreHandler();
    return answer;
}

bool CNetscapeHandlerDlg::RestoreHandler() {
    HKEY key = 0;
    DWORD error = RegCreateKey(HKEY_CURRENT_USER, kProtocolsKey, &key);
    if (error == ERROR_SUCCESS) {
        // The entry is removed, not replaced. A failure here or in opening the key leads to the
        // same error box, and the key is closed only if it was opened.
        error = RegDeleteValue(key, "http");
        RegCloseKey(key);
    }
    if (error != ERROR_SUCCESS) {
        ShowMessage(resources::LoadString(kNotRestored), MB_OK | MB_ICONERROR);
        return false;
    }
    ShowMessage(resources::LoadString(kRestored), MB_OK | MB_ICONINFORMATION);
    return true;
}
