// Rectangles in screen pixels and the centring of a window.
#pragma once

namespace qz::ui {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Where a window of the given size goes to be centred on `area` and stay
// within it: x = (left + right) / 2 - width / 2, then moved right to `left`
// when it starts before it, or else left until it ends at `right`; the same
// for y. Integer divisions, as the device does them.
Point centredPosition(const Rect& area, int width, int height);

// The dialog base units of a font: its average character width (of the 52
// letters A-Z, a-z, rounded) and its character height, in pixels.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// A rectangle in dialog units in pixels, as the Windows dialog manager maps
// it: x and widths times base.x / 4, y and heights times base.y / 8, each
// rounded to the nearest pixel.
Rect mapDialogRect(int x, int y, int width, int height, DialogBaseUnits base);

}  // namespace qz::ui
