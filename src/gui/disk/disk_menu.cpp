#include "gui/disk/disk_menu.h"

#include "gui/common/menu_items.h"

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

}  // namespace quarrow::gui
