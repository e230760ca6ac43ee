#pragma once

#include <string>

// Helpers of the user interface. Only declared here: the Qt pages implement them, so that
// engine code can name them without linking Qt. Widgets are passed as opaque pointers (the
// Qt widget behind them: a check box, a spin box).

/// The folder chooser with an edit box, file-system folders only; false when cancelled.
bool BrowseForFolder(const std::string& title, std::string& path);

void SetCheck(void* button, bool checked);
bool GetCheck(void* button);

/// Position of an up-down control (16-bit range).
void SetSpinPos(void* spin, int position);
int GetSpinPos(void* spin);

/// The screen width and height and their text "%dx%d".
void GetScreenSizeText(std::string& text, int& width, int& height);
