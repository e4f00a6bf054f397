// The speed limits of the "设置" tab: 下载限速 and 上传限速 (KB/s, 0 for
// none), the alternative pair 备用限速 with its switch, and the weekly
// schedule that switches it. The controls follow the settings record and
// change it through the binding.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QSpinBox>

#include <array>

#include "core/config/settings.h"

namespace quarrow::gui {

class SettingsBinding;

class LimitSettings : public QGroupBox {
  Q_OBJECT
 public:
  explicit LimitSettings(QWidget* parent = nullptr);
  // Shows the record and changes it as the controls change.
  void bind(SettingsBinding* binding);
  void show_settings(const config::Settings& s);

  QSpinBox* download_box;      // 下载限速
  QSpinBox* upload_box;        // 上传限速
  QSpinBox* alt_download_box;  // 备用限速: download
  QSpinBox* alt_upload_box;    // … and upload
  QCheckBox* alt_box;          // the alternative pair in force
  QCheckBox* schedule_box;     // 按计划使用备用限速
  std::array<QCheckBox*, 7> day_boxes{};  // Monday … Sunday
  QSpinBox* from_box;          // hour the schedule starts
  QSpinBox* to_box;            // … and ends
};

}  // namespace quarrow::gui
