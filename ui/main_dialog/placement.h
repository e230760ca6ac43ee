#pragma once

#include <QList>
#include <QRect>

/// Where a stored window rectangle goes on the screens there are now. A rectangle that
/// overlaps a screen stays there, its size cut to that screen; one that lies off every
/// screen is moved onto the primary screen. Either way the rules of a stored placement hold
/// on the screen chosen: left 0 ... width - 100, top 0 ... height - 100 (from the screen's
/// corner), width 120 ... screen width, height 80 ... screen height.
QRect PlaceOnScreens(const QRect& stored, const QList<QRect>& screens, const QRect& primary);
