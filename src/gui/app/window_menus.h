// The main window's menu bar (文件, 编辑, 查看, 任务, 帮助) and the toolbar over
// the download list. Where a command has an item in a context menu or the
// tray's, the toolbar shows that same action and the bar an item that follows
// it, so it is enabled and disabled in one place; the keys of the list
// commands (Delete, F2, F5) are shown beside their items and work in the list
// that has the focus.
#pragma once

#include <QAction>
#include <QMenuBar>
#include <QToolBar>

namespace quarrow::gui {

class MainWindow;

struct WindowMenus {
  QMenuBar* bar = nullptr;
  QToolBar* download_tools = nullptr;  // 工具条_下载: over the download list
  QAction* select_all = nullptr;       // 全选 (Ctrl+A)
  QAction* delete_selected = nullptr;  // 删除 (Delete)
  QAction* edit = nullptr;             // 重命名/修改备注 (F2)
  QAction* find = nullptr;             // 筛选 (Ctrl+F)
  QAction* refresh = nullptr;          // 刷新 (F5)
  QAction* help = nullptr;             // 帮助 (F1)
  QAction* about = nullptr;            // 关于
};

// Builds both for the window, whose context menus exist already.
WindowMenus make_window_menus(MainWindow& window);

// The About box: the program, its version and its licence.
void show_about_box(QWidget* owner);

}  // namespace quarrow::gui
