#include "gui/app/window_ops.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "gui/app/x11_activation.h"

namespace quarrow::gui {

void activate_window(QWidget* window, const QString& token) {
  if (!window) return;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  window->raise();
  // On Wayland the compositor lets a window take the focus only with the
  // token the launcher gave the second start; Qt reads it from here.
  if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
  window->activateWindow();
  if (QWindow* handle = window->windowHandle()) x11_bring_to_current_workspace(handle);
}

void maximize_window(QWidget* window) {
  if (!window) return;
  window->activateWindow();
  QTimer::singleShot(0, window, [window] { window->showMaximized(); });
}

}  // namespace quarrow::gui
