// FolderPasswordDialog and FilePasswordDialog: the share password's switch and
// text, and the share text they make.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "gui/disk/disk_dialog.h"

namespace quarrow::gui {

class PasswordDialog : public DiskDialog {
  Q_OBJECT
 public:
  PasswordDialog(const DiskView& view, DialogTarget target, bool on, const QString& password, const QString& share_url);

 private:
  void apply_switch_layout(bool on);
  void update_share_text();
  void save();

  DialogTarget target_;
  QString share_url_;
  QCheckBox* switch_box_;
  QLineEdit* password_box_;
  QLabel* share_label_;
  QPlainTextEdit* share_box_;
  QLabel* length_note_;
};

// Opens the dialog of the target's kind (folder or file) filled in, or tells why not.
void open_password_dialog(const DiskView& view, const DialogTarget& target);

}  // namespace quarrow::gui
