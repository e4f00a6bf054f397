#include "gui/share/clipboard_watch.h"

#include <QClipboard>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "core/net/endpoints.h"
#include "core/share/share_text_scan.h"
#include "gui/common/desktop_services.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {

ClipboardWatch::ClipboardWatch(QObject* parent) : QObject(parent) {
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &ClipboardWatch::clipboard_changed);
}

void ClipboardWatch::set_enabled(bool enabled) {
  if (enabled && !enabled_) last_seen_ = QGuiApplication::clipboard()->text();
  enabled_ = enabled;
}

void ClipboardWatch::clipboard_changed() {
  if (!enabled_) return;
  const QString text = QGuiApplication::clipboard()->text();
  if (text == last_seen_) return;
  last_seen_ = text;
  if (text.isEmpty() || is_own_clipboard_text(text)) return;
  // Copied while one of the program's windows has the focus (a share box of
  // its dialogs): the user's copy inside the program, not one to offer.
  const QWidget* active = QApplication::activeWindow();
  const QWindow* focus = QGuiApplication::focusWindow();
  if ((active && active->isVisible()) || (focus && focus->isVisible())) return;
  if (share::holds_share_link(tx(text), net::share_host())) emit offer(text);
}

}  // namespace quarrow::gui
