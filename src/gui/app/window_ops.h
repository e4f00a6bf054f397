#pragma once

#include <QString>
#include <QWidget>

namespace quarrow::gui {

// Shows the window whatever its state (hidden to the tray, minimised, on
// another workspace) and brings it to the front with the focus, not as a
// topmost window. `token` is the activation token a second start brought
// from the desktop (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID), if any.
void activate_window(QWidget* window, const QString& token = {});
// Brings the window to the front and maximises it, without waiting.
void maximize_window(QWidget* window);

}  // namespace quarrow::gui
