// The "设置" tab: the account's web pages and log-out on top, the download
// settings below. It holds the controls only; MainWindow reads and saves them.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include "core/config/secrets.h"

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
  // Shown when no keyring was found, or it was declined, and the secrets stay
  // in the configuration.
  QLabel* keyring_note;
};

}  // namespace quarrow::gui
