/*
 * Shows a file's name read-only and its description for editing; open_edit_file_dialog first asks
 * the service for the file's info and opens the dialog, filled with the info text, only when the
 * answer has a non-empty text field. Saving sends the edited description under the target's id.
 */
#include "gui/disk/edit_file_dialog.h"

#include "core/disk/disk_ops.h"
#include "gui/disk/disk_browser.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {

EditFileDialog::EditFileDialog(const DiskView& view, DialogTarget target, const QString& description)
    : DiskDialog(view, "EditFileDialog", "修改文件"), target_(std::move(target)) {
  QLabel* name_label = add_label("标签1", "文件名称：");
  name_box_ = add_field(new QLineEdit(target_.title, this), "编辑框_文件名称", name_label);
  name_box_->setReadOnly(true);
  QLabel* description_label = add_label("标签2", "文件备注：");
  // The service's CR LF line breaks become LF for the editor and go back to CR LF in save.
  description_box_ = add_field(new QPlainTextEdit(QString(description).replace("\r\n", "\n"), this), "编辑框_文件备注",
                               description_label);
  description_box_->setTabChangesFocus(true);
  description_box_->setMinimumHeight(112);
  auto* note = new QLabel(QString::fromUtf8("可选项，建议160字数以内。"));
  note->setObjectName("标签3");
  connect(add_save_button(note), &QPushButton::clicked, this, &EditFileDialog::save);
  fit_to_content();
  description_box_->setFocus();
}

void EditFileDialog::save() {
  Text id = target_.id;
  Text description = tx(description_box_->toPlainText().replace("\n", "\r\n"));
  run_save([=] { return disk::set_file_description(id, description); },
           [this](const TaskAnswer& answer) {
             // Any zt_json other than "0" confirms; "0" refuses with the answer.
             if (answer.zt_json() != "0") confirm(answer, true);
             else refuse(answer);
           });
}

void open_edit_file_dialog(const DiskView& view, const DialogTarget& target) {
  // Folder rows open nothing and send no request.
  if (target.folder) return;
  Text id = target.id;
  fetch_for_dialog(view, [id] { return disk::get_file_info(id); },
                   [view, target](const TaskAnswer& answer) {
                     // No answer at all: its reason goes to a message box, not the balloon.
                     if (!answer.answered) {
                       show_message(view.window, qs(answer.why_not));
                       return;
                     }
                     if (answer.text("text").empty()) {
                       // The service's answer tells why the file cannot be described.
                       view.balloon(answer_message(answer, false));
                       return;
                     }
                     (new EditFileDialog(view, target, qs(answer.text("info"))))->open();
                   });
}

}  // namespace quarrow::gui
