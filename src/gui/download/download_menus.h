// The context menus of the download list ("正在下载菜单") and of the completed
// list ("下载完成菜单"), their actions held by name. Each action's objectName is
// its caption.
#pragma once

#include <QAction>
#include <QMenu>

namespace quarrow::gui {

struct DownloadingMenu {
  QMenu* menu = nullptr;
  QAction* new_task = nullptr;       // 新建任务
  QAction* start = nullptr;          // 开始任务: the selected tasks
  QAction* pause = nullptr;          // 暂停任务
  QAction* retry = nullptr;          // 重试任务
  QAction* delete_task = nullptr;    // 删除任务
  QAction* task_limit = nullptr;     // 任务限速: the selected tasks' own limit
  QAction* move_top = nullptr;       // 移到顶部
  QAction* move_up = nullptr;        // 上移
  QAction* move_down = nullptr;      // 下移
  QAction* move_bottom = nullptr;    // 移到底部
  QAction* start_all = nullptr;      // 全部开始
  QAction* pause_all = nullptr;      // 全部暂停
  QAction* retry_failed = nullptr;   // 重试失败的任务
  QAction* copy_link = nullptr;      // 复制文件外链
  QAction* copy_direct = nullptr;    // 复制文件直链
  QAction* open_location = nullptr;  // 打开文件位置
};

struct CompletedMenu {
  QMenu* menu = nullptr;
  QAction* open_file = nullptr;       // 打开文件
  QAction* delete_file = nullptr;     // 删除文件
  QAction* clear = nullptr;           // 清空文件
  QAction* download_again = nullptr;  // 下载文件
  QAction* copy_link = nullptr;       // 复制文件外链
  QAction* copy_direct = nullptr;     // 复制文件直链
  QAction* open_location = nullptr;   // 打开文件位置
};

DownloadingMenu make_downloading_menu(QWidget* parent);
CompletedMenu make_completed_menu(QWidget* parent);

}  // namespace quarrow::gui
