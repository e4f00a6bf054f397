// Windows within the screen: every window opens inside the available area of
// its screen, however large the scale factor makes it, centred on the window
// it was opened from; a saved place that lies off every screen comes back.
#pragma once

#include <QRect>

class QWidget;

namespace quarrow::gui {

// Where a window of `size` (never below `minimum`) goes: centred over `over`
// (when empty, in the middle of `area`), moved and shrunk to lie inside `area`
// as far as `minimum` allows.
QRect fitted_geometry(QSize size, QSize minimum, const QRect& area, const QRect& over);

// Fits the window now, over `over` (null: the program's active window, if any).
void fit_on_screen(QWidget* window, const QWidget* over = nullptr);
// Fits the window each time it is shown, over its parent or the active window.
void keep_on_screen(QWidget* window);
// A window placed from a saved position: moved back onto the screen nearest
// to it when it no longer lies on one, and no larger than that screen's area.
void bring_onto_screen(QWidget* window);

}  // namespace quarrow::gui
