// The roles assistive technology is told for the program's own windows and
// toasts. A top-level QWidget presents itself as a "filler" over AT-SPI, not
// as a window; a toast that is a plain label is never announced.
#pragma once

#include <QAccessible>

class QWidget;

namespace quarrow::gui {

// The widget presents itself with this role (set before it is first shown).
void present_as(QWidget* widget, QAccessible::Role role);
// A top-level window of the program: a frame to assistive technology.
inline void present_as_frame(QWidget* window) { present_as(window, QAccessible::Window); }

}  // namespace quarrow::gui
