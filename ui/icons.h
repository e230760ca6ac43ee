#pragma once

#include <QIcon>

/// The program's icons, drawn once from their SVG pictures at the sizes windows, the tray
/// and the toolbar use, and shared by every window (re-reading the SVG for each would cost
/// start-up time).
const QIcon& ProductIcon();
const QIcon& PausedIcon();
