// The disk list's context menu "网盘菜单", its actions held by name. Each
// action's objectName is its caption.
#pragma once

#include <QAction>
#include <QMenu>

#include <optional>
#include <vector>

#include "core/disk/disk_item.h"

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

// The items as they apply to what is selected: they say 文件 or 文件夹 after
// the clicked row and the selection, and what does not apply is off (nothing
// selected; a folder command on a file). Commands that need no row stay on.
void follow_selection(const DiskMenu& menu, const std::optional<disk::DiskItem>& clicked,
                      const std::vector<disk::DiskItem>& selected);

// The delete question of the selected rows, naming what goes.
QString delete_question(const std::vector<disk::DiskItem>& items);

}  // namespace quarrow::gui
