/*
 * Puts text on the desktop's clipboard and returns whether that worked, showing an error box on
 * failure only when the caller asked for one.
 */
#include "prefetch/page/clipboard.h"

#include "app/errors/error_reporting.h"
#include "platform/desktop/desktop.h"

namespace {
constexpr unsigned kCouldNotSetClipboard = 228;
}

bool CopyToClipboard(const std::string& text, bool reportErrors) {
    if (platform::Desktop::Current().SetClipboardText(text))
        return true;
    if (reportErrors)
        ShowMessageId(kCouldNotSetClipboard, platform::MB_OK, platform::MB_ICONERROR);
    return false;
}
