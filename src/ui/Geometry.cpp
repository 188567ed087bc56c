/*
 * Places a window centred within an area, and converts dialog-unit rectangles to pixels using a
 * font's base units.
 */
#include "ui/Geometry.h"

namespace qz::ui {

Point centredPosition(const Rect& area, int width, int height)
{
    // A window wider than the area starts at its left edge, because only the first test applies
    // then. Example: area 0 to 1000 and width 300 give x = 500 - 150 = 350.
    Point at{(area.left + area.right) / 2 - width / 2, (area.top + area.bottom) / 2 - height / 2};
    if (at.x < area.left)
        at.x = area.left;
    else if (at.x + width > area.right)
        at.x = area.right - width;
    if (at.y < area.top)
        at.y = area.top;
    else if (at.y + height > area.bottom)
        at.y = area.bottom - height;
    return at;
}

namespace {

// a * b / c rounded half away from zero, for the non-negative values of a
// dialog layout.
int scaled(int a, int b, int c)
{
    long long product = static_cast<long long>(a) * b;
    // Example: 10 units at base 7 over 4 is 70 / 4 = 17.5, and (70 + 2) / 4 gives 18.
    long long rounded = product >= 0 ? (product + c / 2) / c : (product - c / 2) / c;
    return static_cast<int>(rounded);
}

}  // namespace

Rect mapDialogRect(int x, int y, int width, int height, DialogBaseUnits base)
{
    int left = scaled(x, base.x, 4);
    int top = scaled(y, base.y, 8);
    // The width is scaled on its own, so the same width gives the same pixel width wherever it
    // starts.
    return {left, top, left + scaled(width, base.x, 4), top + scaled(height, base.y, 8)};
}

}  // namespace qz::ui
