// The "设置" tab: the account's web pages and log-out on top, the download
// settings below. It holds the controls only; MainWindow reads and saves them.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include "core/config/secrets.h"
#include "gui/app/limit_settings.h"

namespace quarrow::gui {

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(QWidget* parent = nullptr);
  // Where the remembered secrets are, when not in the keyring, and why.
  void show_keyring_note(config::KeyringNote note);

  QPushButton* profile_button;
  QPushButton* recycle_button;
  QPushButton* release_button;
  QPushButton* log_out_button;
  QLineEdit* account_box;
  QGroupBox* settings_group;
  QCheckBox* smart_ke_box;
  QCheckBox* resume_box;
  QCheckBox* fixed_dir_box;
  QLineEdit* fixed_folder_box;
  QPushButton* choose_folder_button;
  QSpinBox* connections_box;   // 分段下载: connections per file
  QCheckBox* clipboard_watch_box;
  QSpinBox* jobs_box;               // 同时下载: files at once
  QSpinBox* upload_jobs_box;        // 同时上传: files sent at once
  QCheckBox* start_when_added_box;  // 添加后立即开始
  QCheckBox* keep_awake_box;        // 下载时阻止系统休眠
  QCheckBox* autostart_box;         // 开机启动: an XDG autostart entry
  QComboBox* when_done_box;         // 完成后: 无, 退出程序, 挂起, 关机, 运行命令
  QLineEdit* when_done_command_box;
  QCheckBox* confirm_quit_box;      // 退出时询问
  QCheckBox* remote_control_box;    // 远程控制
  // The web page's address with its token while the program serves it, or why it does not.
  QLineEdit* remote_address_box;
  LimitSettings* limit_settings;    // 下载限速, 上传限速, 备用限速 and its schedule
  // Shown when no keyring was found, or it was declined, and the secrets stay
  // in the configuration.
  QLabel* keyring_note;
};

}  // namespace quarrow::gui
