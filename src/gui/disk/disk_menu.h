// The disk list's context menu "网盘菜单", its actions held by name. Each
// action's objectName is its caption.
#pragma once

#include <QAction>
#include <QMenu>

namespace quarrow::gui {

struct DiskMenu {
  QMenu* menu = nullptr;
  QAction* new_folder = nullptr;        // 新建文件夹
  QAction* delete_folder = nullptr;     // 删除文件夹
  QAction* edit_description = nullptr;  // 修改文件备注
  QAction* set_password = nullptr;      // 设置文件密码
  QAction* upload = nullptr;            // 上传文件
  QAction* download = nullptr;          // 下载文件
  QAction* delete_files = nullptr;      // 删除文件
  QAction* share = nullptr;             // 分享文件
};

// Every item starts disabled and is enabled as its command is installed.
DiskMenu make_disk_menu(QWidget* parent);

}  // namespace quarrow::gui
