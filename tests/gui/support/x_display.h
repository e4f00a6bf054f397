// An X display of the test's own (Xvfb on a free display number), and what a
// test asks of it from outside the program: windows found by title, whether
// they show, have the focus and are on top, a close box pressed, a window
// laid over them, and a system tray for programs to hide into.
#pragma once

#include <memory>
#include <string>

#include "child_process.h"

using Display = struct _XDisplay;

namespace quarrow::testing {

class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }

  // The top-level window whose title (_NET_WM_NAME, else WM_NAME) is `title`, or 0.
  unsigned long find_window(const std::string& title);
  bool viewable(unsigned long window);
  // What the close box does: WM_DELETE_WINDOW to the window.
  void close_window(unsigned long window);
  // The window holds the keyboard focus (itself or a window inside it).
  bool focused(unsigned long window);
  // No mapped top-level window lies above it.
  bool on_top(unsigned long window);
  // A plain window over the whole screen, above every other.
  unsigned long cover_screen();
  // Takes the system tray's selection, so programs find a tray to hide into.
  bool provide_tray();

 private:
  unsigned long top_level_of(unsigned long window);

  std::unique_ptr<ChildProcess> server_;
  Display* display_ = nullptr;
  std::string name_;
  std::string error_;
};

}  // namespace quarrow::testing
