/*
 * Adds the speed-limit display and switch outside the settings page. A status-bar box holds a
 * label and a checkable button, and the tray menu gets a checkable action. All three follow
 * SpeedLimits::in_force_changed through one lambda, and both switches call set_alternative.
 */
#include "gui/app/limit_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "gui/app/main_window.h"
#include "gui/app/speed_limits.h"
#include "gui/common/menu_items.h"

namespace quarrow::gui {

void install_limit_controls(MainWindow& window, SpeedLimits& limits) {
  auto* box = new QWidget;
  box->setObjectName("状态栏_限速");
  auto* label = new QLabel(box);
  label->setObjectName("标签_限速");
  label->setAccessibleName(QString::fromUtf8("限速"));
  label->setTextFormat(Qt::PlainText);
  auto* button = new QToolButton(box);
  button->setObjectName("按钮_备用限速");
  button->setAccessibleName(QString::fromUtf8("备用限速"));
  button->setText(QString::fromUtf8("备用限速"));
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setToolTip(QString::fromUtf8("切换到备用限速，或切换回来"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(label);
  row->addWidget(button);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setMargin(2);
  // After the download status bar's parts, on the download list's page.
  window.status_bar()->layout()->addWidget(box);

  const TrayMenu& tray = window.tray_menu();
  QAction* tray_switch = new QAction(QString::fromUtf8("备用限速"), tray.menu);
  tray_switch->setObjectName(QString::fromUtf8("备用限速"));
  tray_switch->setCheckable(true);
  // Inserted before the tray's "打开云盘" item and followed by a separator, so the switch sits above
  // that group.
  tray.menu->insertAction(tray.open, tray_switch);
  tray.menu->insertSeparator(tray.open);

  // The accessible description copies the visible text, so a screen reader reads the limit itself
  // and not just the label's name.
  auto show = [label, button, tray_switch](const config::LimitsInForce& in_force) {
    label->setText(limit_words(in_force));
    label->setAccessibleDescription(label->text());
    button->setChecked(in_force.alternative);
    tray_switch->setChecked(in_force.alternative);
  };
  // Called once here so the controls are right before the first change signal arrives.
  show(limits.in_force());
  // The label is the context object, so the connection ends when the status-bar box and its label
  // go.
  QObject::connect(&limits, &SpeedLimits::in_force_changed, label, show);
  // Listening to clicked and triggered, not toggled, means the setChecked calls in show never call
  // set_alternative back; only a person's click switches.
  QObject::connect(button, &QToolButton::clicked, &limits, [&limits](bool on) { limits.set_alternative(on); });
  QObject::connect(tray_switch, &QAction::triggered, &limits, [&limits](bool on) { limits.set_alternative(on); });
}

}  // namespace quarrow::gui
