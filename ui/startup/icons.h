#pragma once

#include <QIcon>

/// The program's icons at the sizes windows, the tray and the toolbar use, drawn from their
/// SVG pictures when the program is built (see ui/art), and shared by every window.
const QIcon& ProductIcon();
const QIcon& PausedIcon();
