/*
 * Builds the "限速" group box and ties it to a SettingsBinding. bind connects each control to
 * SettingsBinding::change, which writes one field of config::Settings, and connects the binding's
 * changed signal back to show_settings. show_settings redraws every control from the record with
 * signals blocked, so redrawing never writes back. A control changes the record only when a person
 * uses it.
 */
#include "gui/app/limit_settings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <vector>

#include "gui/app/settings_binding.h"
#include "gui/common/named_control.h"

namespace quarrow::gui {
namespace {

// Literal text in this file is UTF-8 and goes through this helper.
QString u(const char* text) { return QString::fromUtf8(text); }


// KB/s, 0 reading "不限"; only digits within the range can be typed, and a
// value counts once it is entered, not at every keystroke.
QSpinBox* rate_box(const char* object_name, const char* accessible_name) {
  auto* box = named(new QSpinBox, object_name, accessible_name);
  box->setRange(0, config::kMaxLimitKb);
  box->setSuffix(u(" KB/s"));
  box->setSpecialValueText(u("不限"));
  box->setKeyboardTracking(false);
  box->setAccelerated(true);
  // The arrows step by 64 KB/s, and holding an arrow speeds up through setAccelerated.
  box->setSingleStep(64);
  return box;
}

// Hours 0 to 23. Wrapping takes the value from 23 up to 0 and from 0 down to 23.
QSpinBox* hour_box(const char* object_name, const char* accessible_name) {
  auto* box = named(new QSpinBox, object_name, accessible_name);
  box->setRange(0, 23);
  box->setSuffix(u(" 时"));
  box->setWrapping(true);
  box->setKeyboardTracking(false);
  return box;
}

}  // namespace

LimitSettings::LimitSettings(QWidget* parent) : QGroupBox(u("限速"), parent) {
  setObjectName(u("分组框_限速"));
  setAccessibleName(u("限速"));
  download_box = rate_box("编辑框_下载限速", "下载限速");
  upload_box = rate_box("编辑框_上传限速", "上传限速");
  alt_download_box = rate_box("编辑框_备用下载限速", "备用下载限速");
  alt_upload_box = rate_box("编辑框_备用上传限速", "备用上传限速");
  alt_box = named(new QCheckBox(u("备用限速")), "选择框_备用限速", "使用备用限速");
  alt_box->setToolTip(u("使用备用的下载、上传限速；也可从托盘菜单或状态栏切换"));
  schedule_box = named(new QCheckBox(u("按计划使用备用限速")), "选择框_限速计划", "按计划使用备用限速");
  // Monday comes first, and index i is bit i of schedule_days in show_settings and bind. For
  // example, 三 is i = 2, bit value 4.
  static const char* const days[] = {"一", "二", "三", "四", "五", "六", "日"};
  for (int i = 0; i < 7; ++i) {
    const QString name = u("选择框_限速计划_") + u(days[i]);
    day_boxes[i] = new QCheckBox(u(days[i]));
    day_boxes[i]->setObjectName(name);
    day_boxes[i]->setAccessibleName(u("星期") + u(days[i]));
  }
  from_box = hour_box("编辑框_限速计划开始", "计划开始时间");
  to_box = hour_box("编辑框_限速计划结束", "计划结束时间");

  auto* grid = new QGridLayout;
  // The buddy links each label to its box, so the label's shortcut moves focus to that box.
  auto label = [](const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text));
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label("下载限速：", download_box), 0, 0);
  grid->addWidget(download_box, 0, 1);
  grid->addWidget(label("上传限速：", upload_box), 0, 2);
  grid->addWidget(upload_box, 0, 3);
  // On the second row the alternative switch takes the label's place in column 0, and only the
  // upload box gets a label.
  grid->addWidget(alt_box, 1, 0);
  grid->addWidget(alt_download_box, 1, 1);
  grid->addWidget(label("上传：", alt_upload_box), 1, 2);
  grid->addWidget(alt_upload_box, 1, 3);
  // The empty column 4 takes the spare width, so the four columns keep their natural size on the
  // left.
  grid->setColumnStretch(4, 1);
  auto* schedule = new QHBoxLayout;
  schedule->addWidget(schedule_box);
  for (QCheckBox* day : day_boxes) schedule->addWidget(day);
  schedule->addSpacing(8);
  schedule->addWidget(label("从", from_box));
  schedule->addWidget(from_box);
  schedule->addWidget(label("到", to_box));
  schedule->addWidget(to_box);
  schedule->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(schedule);
}

void LimitSettings::show_settings(const config::Settings& s) {
  // The controls follow the record here; only a person's changes go back to it.
  const QList<QWidget*> controls = findChildren<QWidget*>();
  std::vector<QSignalBlocker> quiet;
  quiet.reserve(controls.size());
  for (QWidget* w : controls) quiet.emplace_back(w);
  download_box->setValue(s.download_limit);
  upload_box->setValue(s.upload_limit);
  alt_download_box->setValue(s.alt_download_limit);
  alt_upload_box->setValue(s.alt_upload_limit);
  alt_box->setChecked(s.alt_limits);
  schedule_box->setChecked(s.limit_schedule);
  for (int i = 0; i < 7; ++i) {
    // Bit i sets day i. For example, schedule_days 5 (binary 101) checks 一 and 三.
    day_boxes[i]->setChecked((s.schedule_days >> i & 1) != 0);
    // The days and hours can be used only while the schedule is on. Because this runs on each
    // changed signal, clicking schedule_box enables them as soon as the binding reports the
    // change.
    day_boxes[i]->setEnabled(s.limit_schedule);
  }
  from_box->setValue(s.schedule_from);
  to_box->setValue(s.schedule_to);
  from_box->setEnabled(s.limit_schedule);
  to_box->setEnabled(s.limit_schedule);
}

void LimitSettings::bind(SettingsBinding* binding) {
  using S = config::Settings;
  // With keyboard tracking off, valueChanged fires on an arrow step or a committed entry. Each one
  // writes a single field through the member pointer.
  auto number = [binding](QSpinBox* box, int S::*field) {
    connect(box, &QSpinBox::valueChanged, binding,
            [binding, field](int n) { binding->change([&](S& s) { s.*field = n; }); });
  };
  number(download_box, &S::download_limit);
  number(upload_box, &S::upload_limit);
  number(alt_download_box, &S::alt_download_limit);
  number(alt_upload_box, &S::alt_upload_limit);
  number(from_box, &S::schedule_from);
  number(to_box, &S::schedule_to);
  // clicked fires only for a person's click, never for setChecked.
  auto box = [binding](QCheckBox* box, bool S::*field) {
    connect(box, &QCheckBox::clicked, binding, [binding, field](bool on) { binding->change([&](S& s) { s.*field = on; }); });
  };
  box(alt_box, &S::alt_limits);
  box(schedule_box, &S::limit_schedule);
  for (int i = 0; i < 7; ++i)
    connect(day_boxes[i], &QCheckBox::clicked, binding, [binding, i](bool on) {
      // Sets or clears bit i. For example, with days 1, turning 三 (i = 2) on gives 1 | 4 = 5, and
      // turning it off again gives 5 & ~4 = 1.
      binding->change([&](S& s) { s.schedule_days = on ? s.schedule_days | 1 << i : s.schedule_days & ~(1 << i); });
    });
  // Every record the binding reports, from this page or elsewhere, is drawn again.
  connect(binding, &SettingsBinding::changed, this, &LimitSettings::show_settings);
  // Draws the current record once, since no changed signal has fired for it yet.
  show_settings(binding->settings());
}

}  // namespace quarrow::gui
