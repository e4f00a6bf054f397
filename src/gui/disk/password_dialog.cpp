/*
 * Edits the share password of a file or a folder: the target's kind picks the dialog's object
 * names, captions and the request sent. open_password_dialog fetches the folder info or the file's
 * share info, reads it through read_share_info and, on success, builds the dialog with the switch
 * state, password and share URL. While open, the switch hides or shows the password parts and each
 * edit of the password rewrites the share text; save sends the switch as "1" or "0" with the
 * password.
 */
#include "gui/disk/password_dialog.h"

#include "core/disk/disk_ops.h"
#include "gui/disk/disk_browser.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {

using namespace quarrow::share;

PasswordDialog::PasswordDialog(const DiskView& view, DialogTarget target, bool on, const QString& password,
                               const QString& share_url)
    : DiskDialog(view, target.folder ? "FolderPasswordDialog" : "FilePasswordDialog",
                 target.folder ? "设置文件夹密码" : "设置文件密码"),
      target_(std::move(target)),
      share_url_(share_url) {
  const bool folder = target_.folder;
  switch_box_ = add_field(new QCheckBox(QString::fromUtf8("密码开关"), this),
                          folder ? "选择框_文件夹密码开关" : "选择框_文件密码开关", nullptr);
  switch_box_->setAccessibleName(QString::fromUtf8("密码开关"));
  password_box_ = add_field(new QLineEdit(this), folder ? "编辑框_文件夹密码" : "编辑框_文件密码", nullptr);
  password_box_->setAccessibleName(QString::fromUtf8("密码"));
  share_label_ = add_label("标签2", folder ? "文件夹外链：" : "文件外链：");
  share_box_ = add_field(new QPlainTextEdit(this), folder ? "编辑框_文件夹外链" : "编辑框_文件外链", share_label_);
  share_box_->setReadOnly(true);
  share_box_->setTabChangesFocus(true);
  share_box_->setMinimumHeight(112);
  length_note_ = new QLabel(QString::fromUtf8("密码长度在0到12位之间"));
  length_note_->setObjectName("标签1");
  add_save_button(length_note_);

  // The starting state is applied by hand, as the connections below are made only afterwards.
  switch_box_->setChecked(on);
  password_box_->setText(password);
  update_share_text();
  apply_switch_layout(on);
  // clicked, unlike toggled, fires only on the user's click, not on the setChecked above.
  connect(switch_box_, &QCheckBox::clicked, this, [this](bool checked) { apply_switch_layout(checked); });
  connect(password_box_, &QLineEdit::textChanged, this, [this] { update_share_text(); });
  connect(save_button_, &QPushButton::clicked, this, &PasswordDialog::save);
}

// Off, the dialog holds the switch and "保存" only; on, the password, the
// share text and the length rule too.
void PasswordDialog::apply_switch_layout(bool on) {
  for (QWidget* part : std::initializer_list<QWidget*>{password_box_, share_label_, share_box_, length_note_})
    part->setVisible(on);
  // Clears any minimum size so fit_to_content can shrink the dialog when parts are hidden.
  setMinimumSize(0, 0);
  fit_to_content();
}

void PasswordDialog::update_share_text() {
  // E.g. URL u and password 12 give "外链:u" and "密码:12" on two lines.
  share_box_->setPlainText(QString::fromUtf8("外链:") + share_url_ + QString::fromUtf8("\n密码:") + password_box_->text());
}

void PasswordDialog::save() {
  Text id = target_.id;
  Text on_off = switch_box_->isChecked() ? "1" : "0";
  // The password text is sent whether the switch is on or off.
  Text password = tx(password_box_->text());
  bool folder = target_.folder;
  run_save(
      [=] {
        return folder ? disk::set_folder_password(id, on_off, password) : disk::set_file_password(id, on_off, password);
      },
      [this](const TaskAnswer& answer) {
        // Success is zt "1"; confirm gets false here, where the file and folder dialogs pass true.
        if (answer.text("zt") == "1") confirm(answer, false);
        else refuse(answer);
      });
}

void open_password_dialog(const DiskView& view, const DialogTarget& target) {
  Text id = target.id;
  bool folder = target.folder;
  fetch_for_dialog(view, [id, folder] { return folder ? disk::get_folder_info(id) : disk::get_file_share_info(id); },
      [view, target](const TaskAnswer& answer) {
        ShareInfo info = read_share_info(answer, target.folder, 3);
        if (info.failure) {
          show_message(view.window, qs(*info.failure));
          return;
        }
        (new PasswordDialog(view, target, info.on, qs(info.password), qs(info.url)))->open();
      });
}

}  // namespace quarrow::gui
