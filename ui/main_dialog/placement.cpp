/*
 * Takes the first screen in list order that the stored rectangle overlaps, even by a corner, or
 * else the primary one, and fits the rectangle to it.
 */
#include "ui/main_dialog/placement.h"

#include <algorithm>

namespace {

QRect ClampToScreen(const QRect& stored, const QRect& screen) {
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp does
    // not allow.
    const int width = std::clamp(stored.width(), 120, std::max(120, screen.width()));
    const int height = std::clamp(stored.height(), 80, std::max(80, screen.height()));
    // Worked out from the screen's own corner: on a 1920 wide screen starting at 1920, a stored
    // left of 3800 is 1880, cut to 1820, and ends at 3740.
    const int left =
        std::clamp(stored.left() - screen.left(), 0, std::max(0, screen.width() - 100));
    const int top = std::clamp(stored.top() - screen.top(), 0, std::max(0, screen.height() - 100));
    return {screen.left() + left, screen.top() + top, width, height};
}

} // namespace

QRect PlaceOnScreens(const QRect& stored, const QList<QRect>& screens, const QRect& primary) {
    for (const QRect& screen : screens) {
        if (screen.intersects(stored))
            return ClampToScreen(stored, screen);
    }
    return ClampToScreen(stored, primary);
}
