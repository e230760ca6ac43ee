#pragma once

#include <string>

/// Puts the text on the clipboard. With `reportErrors` a failure is told in an error box
/// ("Could not set Clipboard data"). False on failure.
bool CopyToClipboard(const std::string& text, bool reportErrors);
