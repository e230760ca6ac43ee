#pragma once

#include <functional>
#include <string>

/// The warning shown when another program is Netscape's http handler: it asks whether to
/// take the registry entry back, and offers never to ask again. The dialog itself is drawn
/// by the user interface (SetRunner); this class holds its texts and does what the answer
/// asks.
class CNetscapeHandlerDlg {
  public:
    static constexpr int kDialogId = 166;
    static constexpr int kDoNotPromptId = 1204;
    static constexpr const char* kCaption = "Warning";
    static constexpr const char* kText =
        "Another program has changed registry entry needed for Tarnwick to work properly with "
        "Netscape browser (http-protocol handler). \r\n\r\nDo you want Tarnwick to change it "
        "back?";
    static constexpr const char* kNoteNo =
        "- If you choose No, Tarnwick will not work properly with Netscape";
    static constexpr const char* kNoteRestart = "- Netscape must be restarted to apply changes";
    static constexpr const char* kDoNotPrompt = "&Do not prompt in the future";

    /// Shows the dialog modally; the button (IDYES or IDNO) and the box's state.
    using Runner = std::function<int(CNetscapeHandlerDlg& dialog)>;
    static void SetRunner(Runner runner);

    /// Shows the dialog and acts on the answer; the button pressed.
    int DoModal();

    bool doNotPrompt = false;

    /// Deletes the value "http" of Netscape's protocol key (creating the key when absent) and
    /// tells the user how that went; true when done.
    static bool RestoreHandler();
};
