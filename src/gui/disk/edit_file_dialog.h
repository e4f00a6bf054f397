// EditFileDialog: a file's description (its name is shown, not changed).
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include "gui/disk/disk_dialog.h"

namespace quarrow::gui {

class EditFileDialog : public DiskDialog {
  Q_OBJECT
 public:
  EditFileDialog(const DiskView& view, DialogTarget target, const QString& description);

 private:
  void save();

  DialogTarget target_;
  QLineEdit* name_box_;
  QPlainTextEdit* description_box_;
};

void open_edit_file_dialog(const DiskView& view, const DialogTarget& target);

}  // namespace quarrow::gui
