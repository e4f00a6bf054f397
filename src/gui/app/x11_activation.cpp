/*
 * Moves a window to the workspace in view and asks the window manager to activate it, over the X
 * connection Qt already holds. The public call gives up quietly when the platform is not xcb or
 * when no connection or screen is found. Each request is a client message sent to the root window,
 * which is where EWMH window managers take them. The desktop move is sent only when the current
 * desktop could be read; the activation request is always sent after it.
 */
#include "gui/app/x11_activation.h"

#include <xcb/xcb.h>

#include <QGuiApplication>

#include <cstring>

namespace quarrow::gui {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // Waits for the server's round trip; with only_if_exists 0 the atom is created if it is missing,
  // and a failed reply yields XCB_ATOM_NONE.
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
  free(reply);
  return a;
}

// A message to the window manager about `window` (EWMH: sent to the root).
void tell_window_manager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                         uint32_t d0, uint32_t d1) {
  xcb_client_message_event_t event;
  // Zeroed first, so that the unused data words and the padding go out as zeros.
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = d0;
  event.data.data32[1] = d1;
  // The substructure masks are how a client message reaches the window manager rather than the
  // window itself.
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

}  // namespace

void x11_bring_to_current_workspace(QWindow* window) {
  if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Only the first screen's root is used.
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return;
  const xcb_window_t root = screen->root;

  // The workspace in view, and the window moved there.
  const xcb_atom_t current_desktop = atom(c, "_NET_CURRENT_DESKTOP");
  xcb_get_property_reply_t* desktop =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, current_desktop, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  // Exactly one 32-bit CARDINAL (4 bytes) is accepted; a missing or odd-sized property skips the
  // move.
  if (desktop && xcb_get_property_value_length(desktop) == 4) {
    const uint32_t in_view = *static_cast<const uint32_t*>(xcb_get_property_value(desktop));
    tell_window_manager(c, root, id, atom(c, "_NET_WM_DESKTOP"), in_view, 2);
  }
  free(desktop);
  // Source 2: a request on the user's behalf (the user started the program).
  tell_window_manager(c, root, id, atom(c, "_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
  // xcb buffers requests, so without this flush the messages could wait until Qt next flushes the
  // connection.
  xcb_flush(c);
}

}  // namespace quarrow::gui
