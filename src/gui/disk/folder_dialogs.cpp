/*
 * One dialog serves both creating a folder, prefilled with the name 新建文件夹, and editing one, filled
 * through fill after open_edit_folder_dialog fetches the folder's name and description. save reads
 * both fields and, by create_, creates the folder under the last path button or edits the target's
 * folder; the two requests are judged by different fields of the answer.
 */
#include "gui/disk/folder_dialogs.h"

#include "core/disk/disk_ops.h"
#include "gui/disk/disk_browser.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {

FolderDialog::FolderDialog(const DiskView& view, bool create, DialogTarget target)
    : DiskDialog(view, create ? "NewFolderDialog" : "EditFolderDialog", create ? "新建文件夹" : "修改文件夹"),
      create_(create),
      target_(std::move(target)) {
  QLabel* name_label = add_label("标签1", "文件夹名称：");
  name_box_ = add_field(new QLineEdit(create ? QString::fromUtf8("新建文件夹") : QString(), this), "编辑框_文件夹名称",
                        name_label);
  QLabel* description_label = add_label("标签2", "文件夹备注：");
  description_box_ = add_field(new QPlainTextEdit(this), "编辑框_文件夹备注", description_label);
  description_box_->setTabChangesFocus(true);
  description_box_->setMinimumHeight(112);
  auto* note = new QLabel(QString::fromUtf8("可选项，建议160字数以内。"));
  note->setObjectName("标签3");
  connect(add_save_button(note), &QPushButton::clicked, this, &FolderDialog::save);
  fit_to_content();
}

void FolderDialog::fill(const QString& name, const QString& description) {
  name_box_->setText(name);
  // CR LF from the service becomes LF for the editor; save turns it back.
  description_box_->setPlainText(QString(description).replace("\r\n", "\n"));
}

void FolderDialog::save() {
  Text name = tx(name_box_->text());
  // Line breaks travel as CR LF, as the service keeps them.
  Text description = tx(description_box_->toPlainText().replace("\n", "\r\n"));
  if (create_) {
    // The last path button gives the id of the folder being shown, where the new one goes.
    Text parent = view_.browser->path_button_id(view_.browser->path_button_count() - 1);
    run_save([=] { return disk::create_folder(parent, name, description); },
             [this](const TaskAnswer& answer) {
               // A new folder succeeds only on zt "1", while an edit below succeeds on any zt_json
               // but "0".
               if (answer.text("zt") == "1") confirm(answer, true);
               else refuse(answer);
             });
  } else {
    Text id = target_.id;
    run_save([=] { return disk::edit_folder(id, name, description); },
             [this](const TaskAnswer& answer) {
               if (answer.zt_json() != "0") confirm(answer, true);
               else refuse(answer);
             });
  }
}

void open_new_folder_dialog(const DiskView& view) { (new FolderDialog(view, true))->open(); }

void open_edit_folder_dialog(const DiskView& view, const DialogTarget& target) {
  if (!target.folder) return;
  Text id = target.id;
  fetch_for_dialog(view, [id] { return disk::get_folder_info(id); },
                   [view, target](const TaskAnswer& answer) {
                     if (!answer.answered) {
                       show_message(view.window, qs(answer.why_not));
                       return;
                     }
                     Text name = answer.text("info.name");
                     // An answer without a name opens nothing and says nothing.
                     if (name.empty()) return;
                     auto* dialog = new FolderDialog(view, false, target);
                     // fill runs before open, so the dialog first shows with the fetched values.
                     dialog->fill(qs(name), qs(answer.text("info.des")));
                     dialog->open();
                   });
}

}  // namespace quarrow::gui
