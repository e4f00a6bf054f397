#include "gui/common/balloon_tip.h"

#include <QAccessible>

#include "gui/common/accessible_roles.h"

namespace quarrow::gui {

BalloonTip::BalloonTip(QWidget* owner) : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName("气球提示框1");
  // An alert: screen readers say it when it shows, as they do a notification.
  present_as(this, QAccessible::AlertMessage);
  setWordWrap(true);
  setMaximumWidth(360);
  setMargin(8);
  setStyleSheet("QLabel { font-size: 12pt; color: white; background: rgba(40, 40, 40, 220); border-radius: 6px; }");
  hide_timer_.setSingleShot(true);
  connect(&hide_timer_, &QTimer::timeout, this, &QWidget::hide);
}

void BalloonTip::show_at(int x, int y, const QString& text) {
  const bool showing = isVisible();
  setText(text);
  setAccessibleName(text);
  adjustSize();
  move(x, y);
  show();
  raise();
  if (showing) {
    // Already up, so no new show: the new words are announced as an alert.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }
  hide_timer_.start(4000);
}

}  // namespace quarrow::gui
