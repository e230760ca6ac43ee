#pragma once

#include "platform/base/types.h"

#include <string>

/// The text of the calling thread's last Internet failure: the server's own reply when the
/// transfer service holds one (with the error reported alongside it), else the text of the
/// thread's last error number: our text for numbers of the 12000 range ("Internet Error #%d"
/// for one without a text), the system text followed by "\r\n" for any other. False, with
/// `error` 0 and `text` empty, when there is no error at all.
bool WinInetErrorText(platform::DWORD& error, std::string& text);
