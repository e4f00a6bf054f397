/*
 * Starts a private Xvfb server and answers questions about its windows through Xlib, from outside
 * the program under test. The constructor tries random display numbers until Xvfb echoes one back,
 * then opens one Xlib connection that every other method uses, so ok() must be true before any of
 * them is called. Window lookups read the root window's direct children, and titles come from
 * text_property. find_window, focused and on_top call XSync first, so the server has handled every
 * request already sent before they read its state.
 */
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <random>

namespace quarrow::testing {
namespace {

// Xvfb starts slowly on a loaded machine.
constexpr int kStartDeadlineMs = 60000;

// Reads up to 1024 units of the property in the requested type. A missing property, a different
// type or a format other than 8 gives the empty string. With format 8, items counts bytes.
std::string text_property(Display* d, Window w, const char* name, const char* type) {
  Atom property = XInternAtom(d, name, False);
  Atom wanted = XInternAtom(d, type, False);
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, property, 0, 1024, False, wanted, &actual, &format, &items, &left, &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char*>(data), items);
  // Xlib may hand back data even when the format check fails, so it is freed whenever it was set.
  if (data) XFree(data);
  return out;
}

}  // namespace

XDisplay::XDisplay() {
  // A display number picked at random, away from the low ones other servers
  // take (one that has just ended may still hold its number for a moment);
  // another when that one is in use. Xvfb prints it once it listens.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> numbers(100, 999);
  std::string said;
  // Stops at the first number Xvfb confirms or after 20 tries. Only the error output of the latest
  // failed try is kept for the message.
  for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
    const std::string number = std::to_string(numbers(random));
    // -displayfd 1 makes Xvfb print its display number on standard output once it listens, which
    // is what read_line reads. -nolisten tcp limits it to local connections.
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "Xvfb", ":" + number, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    std::string printed;
    // Anything other than the chosen number, echoed back within the deadline, counts as a failed
    // try.
    if (server_->started() && server_->read_line(printed, kStartDeadlineMs) && printed == number) name_ = ":" + number;
    else said = server_->errors();
  }
  if (name_.empty()) {
    error_ = "Xvfb did not start: " + said;
    return;
  }
  // The server can be up while the connection still fails. In that case error_ makes ok() false
  // even though name_ is set.
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) error_ = "cannot open the display " + name_;
}

// The connection is closed before server_ is released.
XDisplay::~XDisplay() {
  if (display_) XCloseDisplay(display_);
  server_.reset();
}

unsigned long XDisplay::find_window(const std::string& title) {
  Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  XSync(display_, False);
  // A failed query returns 0, with nothing allocated to free.
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    std::string name = text_property(display_, children[i], "_NET_WM_NAME", "UTF8_STRING");
    if (name.empty()) name = text_property(display_, children[i], "WM_NAME", "STRING");
    if (name == title) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

bool XDisplay::viewable(unsigned long window) {
  XWindowAttributes attributes;
  // A window that is mapped under an unmapped ancestor is not IsViewable, so it reports false.
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

// Builds the WM_PROTOCOLS client message that a close box sends. Format 32 makes data.l hold
// longs: l[0] names WM_DELETE_WINDOW and l[1] the time. The window's client decides what happens
// next.
void XDisplay::close_window(unsigned long window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

// Follows parent links upward and returns the window whose parent is the root. Returns 0 when a
// query fails or when the start is 0 or the root itself.
unsigned long XDisplay::top_level_of(unsigned long window) {
  const Window root = DefaultRootWindow(display_);
  Window current = window;
  while (current && current != root) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, current, &r, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root) return current;
    current = parent;
  }
  return 0;
}

bool XDisplay::focused(unsigned long window) {
  Window focus = 0;
  int revert = 0;
  XSync(display_, False);
  XGetInputFocus(display_, &focus, &revert);
  // A focus value of None (0) or PointerRoot (1) names no real window. The comparison excludes
  // both before climbing to the top level.
  return focus > PointerRoot && top_level_of(focus) == window;
}

bool XDisplay::on_top(unsigned long window) {
  Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  XSync(display_, False);
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return false;
  Window top = 0;  // children come bottom first
  // In stacking order the last viewable InputOutput child is the top one. Unmapped windows and
  // InputOnly windows, which draw nothing, are passed over.
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput)
      top = children[i];
  }
  if (children) XFree(children);
  return top == window;
}

unsigned long XDisplay::cover_screen() {
  const int screen = DefaultScreen(display_);
  Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, DisplayWidth(display_, screen),
                                 DisplayHeight(display_, screen), 0, 0, 0);
  // XMapRaised puts the window above the existing siblings, and XSync waits until the server has
  // done so.
  XMapRaised(display_, w);
  XSync(display_, False);
  return w;
}

// Takes _NET_SYSTEM_TRAY_S<screen> with a 1x1 owner window placed off-screen. Reading the owner
// back confirms the server accepted it; otherwise the method returns false.
bool XDisplay::provide_tray() {
  const std::string selection_name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_));
  const Atom selection = XInternAtom(display_, selection_name.c_str(), False);
  const Window root = DefaultRootWindow(display_);
  const Window owner = XCreateSimpleWindow(display_, root, -1, -1, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display_, selection, owner, CurrentTime);
  if (XGetSelectionOwner(display_, selection) != owner) return false;
  // Clients that wait for a tray learn of it from this message.
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = root;
  event.xclient.message_type = XInternAtom(display_, "MANAGER", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = static_cast<long>(selection);
  event.xclient.data.l[2] = static_cast<long>(owner);
  // Goes to the root with StructureNotifyMask, so clients that listen for structure events on the
  // root receive it. l[0] holds the time, l[1] the selection and l[2] the owner window.
  XSendEvent(display_, root, False, StructureNotifyMask, &event);
  XSync(display_, False);
  return true;
}

}  // namespace quarrow::testing
