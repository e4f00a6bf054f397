/*
 * Shows a file's or folder's share text read-only and selected for copying. open_share_link_dialog
 * fetches the folder info or the file's share info, reads it with read_share_info, and on success
 * builds the text from the URL, switch state and password, otherwise shows the failure in a
 * message box.
 */
#include "gui/disk/share_link_dialog.h"

#include "core/disk/disk_ops.h"
#include "gui/disk/disk_browser.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {

using namespace quarrow::share;

ShareLinkDialog::ShareLinkDialog(const DiskView& view, bool folder, const QString& share_text)
    : DiskDialog(view, "ShareLinkDialog", "外链地址分享") {
  QLabel* label = add_label("标签1", folder ? "文件夹外链" : "文件外链");
  // Files and folders alike get the box named 编辑框_文件夹外链.
  auto* box = add_field(new QPlainTextEdit(QString(share_text).replace("\r\n", "\n"), this), "编辑框_文件夹外链", label);
  box->setReadOnly(true);
  box->setTabChangesFocus(true);
  box->setMinimumHeight(112);
  // The whole text starts selected, ready to copy.
  box->selectAll();
  fit_to_content();
}

void open_share_link_dialog(const DiskView& view, const DialogTarget& target) {
  Text id = target.id;
  bool folder = target.folder;
  fetch_for_dialog(view, [id, folder] { return folder ? disk::get_folder_info(id) : disk::get_file_share_info(id); },
      [view, folder](const TaskAnswer& answer) {
        ShareInfo info = read_share_info(answer, folder, 1);
        if (info.failure) {
          show_message(view.window, qs(*info.failure));
          return;
        }
        Text text = folder ? folder_share_text(info.url, info.on, info.password)
                           : file_share_text(info.url, info.on, info.password);
        (new ShareLinkDialog(view, folder, qs(text)))->open();
      });
}

}  // namespace quarrow::gui
