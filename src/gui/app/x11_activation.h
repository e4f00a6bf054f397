// What an X11 window manager needs to show a window the user asked for: moved
// to the workspace in view, and activated as the user's own request (a window
// manager's focus-stealing prevention refuses a program's request for the
// focus when the program got no input lately, and a second start is not input
// to the first). Does nothing on other platforms.
#pragma once

#include <QWindow>

namespace quarrow::gui {

void x11_bring_to_current_workspace(QWindow* window);

}  // namespace quarrow::gui
