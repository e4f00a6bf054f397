/*
 * Builds the disk list's context menu with all of its actions off, then retitles and enables them
 * from the clicked row and the selection, and words the question asked before a delete.
 * follow_selection must run for any action to come on, since make_disk_menu leaves every one
 * disabled.
 */
#include "gui/disk/disk_menu.h"

#include <algorithm>

#include "gui/common/menu_items.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {

DiskMenu make_disk_menu(QWidget* parent) {
  DiskMenu m;
  m.menu = new QMenu(parent);
  m.menu->setObjectName(QString::fromUtf8("网盘菜单"));
  m.new_folder = add_menu_item(m.menu, "新建文件夹");
  m.delete_folder = add_menu_item(m.menu, "删除文件夹");
  m.menu->addSeparator();
  m.edit_description = add_menu_item(m.menu, "修改文件备注");
  m.set_password = add_menu_item(m.menu, "设置文件密码");
  m.upload = add_menu_item(m.menu, "上传文件");
  m.download = add_menu_item(m.menu, "下载文件");
  m.menu->addSeparator();
  m.delete_files = add_menu_item(m.menu, "删除文件");
  m.menu->addSeparator();
  m.share = add_menu_item(m.menu, "分享文件");
  for (QAction* a : m.menu->actions()) a->setEnabled(false);
  return m;
}

void follow_selection(const DiskMenu& m, const std::optional<disk::DiskItem>& clicked,
                      const std::vector<disk::DiskItem>& selected) {
  // No clicked row counts as a file, so the captions keep their file wording.
  const bool folder = clicked && clicked->folder;
  auto text = [folder](const char* file_text, const char* folder_text) {
    return QString::fromUtf8(folder ? folder_text : file_text);
  };
  m.edit_description->setText(text("修改文件备注", "修改文件夹备注"));
  m.set_password->setText(text("设置文件密码", "设置文件夹密码"));
  m.share->setText(text("分享文件", "分享文件夹"));
  // These act on the clicked row alone, so they need one whatever else is selected.
  for (QAction* a : {m.edit_description, m.set_password, m.share}) a->setEnabled(clicked.has_value());
  m.delete_folder->setEnabled(folder);

  const auto folders = std::count_if(selected.begin(), selected.end(), [](const disk::DiskItem& i) { return i.folder; });
  const auto n = static_cast<qsizetype>(selected.size());
  QString delete_text = QString::fromUtf8("删除文件");
  // E.g. three selected items with one folder match none of the first three cases and read 删除 3 项;
  // one file, or nothing selected, keeps 删除文件.
  if (n > 1 && folders == 0) delete_text = QString::fromUtf8("删除 %1 个文件").arg(n);
  else if (n == 1 && folders == 1) delete_text = QString::fromUtf8("删除选中的文件夹");
  else if (n > 1 && folders == n) delete_text = QString::fromUtf8("删除 %1 个文件夹").arg(n);
  else if (n > 1) delete_text = QString::fromUtf8("删除 %1 项").arg(n);
  m.delete_files->setText(delete_text);
  // Both a clicked row and at least one selected item are needed.
  m.delete_files->setEnabled(clicked && n > 0);
  // Files and folders alike come down (a folder with its tree).
  m.download->setEnabled(n > 0);
  m.new_folder->setEnabled(true);
  m.upload->setEnabled(true);
}

QString delete_question(const std::vector<disk::DiskItem>& items) {
  const auto folders = std::count_if(items.begin(), items.end(), [](const disk::DiskItem& i) { return i.folder; });
  const auto n = static_cast<qsizetype>(items.size());
  if (n == 1) {
    const QString name = qs(items.front().name);
    return folders == 1 ? QString::fromUtf8("删除文件夹“%1”及其中的全部文件？").arg(name)
                        : QString::fromUtf8("删除文件“%1”？").arg(name);
  }
  // Several items of one kind are counted; a mix, e.g. two folders and three files, names both
  // counts, folders first.
  if (folders == 0) return QString::fromUtf8("删除选中的 %1 个文件？").arg(n);
  if (folders == n) return QString::fromUtf8("删除选中的 %1 个文件夹及其中的全部文件？").arg(n);
  return QString::fromUtf8("删除选中的 %1 个文件夹（及其中的全部文件）和 %2 个文件？").arg(folders).arg(n - folders);
}

}  // namespace quarrow::gui
