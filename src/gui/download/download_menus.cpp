/*
 * Builds the two list context menus. Each QMenu is parented to the given widget, so Qt deletes it
 * along with that widget, and each added action is kept in the returned struct under its field.
 * The menus get object names equal to their captions, so they can be found by name.
 */
#include "gui/download/download_menus.h"

#include "gui/common/menu_items.h"

namespace quarrow::gui {

// Separators split the items into groups: new task; commands on the selected tasks; the four
// moves; whole-list commands; and single-task link and location commands.
DownloadingMenu make_downloading_menu(QWidget* parent) {
  DownloadingMenu m;
  m.menu = new QMenu(parent);
  m.menu->setObjectName(QString::fromUtf8("正在下载菜单"));
  m.new_task = add_menu_item(m.menu, "新建任务");
  m.menu->addSeparator();
  m.start = add_menu_item(m.menu, "开始任务");
  m.pause = add_menu_item(m.menu, "暂停任务");
  m.retry = add_menu_item(m.menu, "重试任务");
  m.delete_task = add_menu_item(m.menu, "删除任务");
  m.task_limit = add_menu_item(m.menu, "任务限速");
  m.menu->addSeparator();
  m.move_top = add_menu_item(m.menu, "移到顶部");
  m.move_up = add_menu_item(m.menu, "上移");
  m.move_down = add_menu_item(m.menu, "下移");
  m.move_bottom = add_menu_item(m.menu, "移到底部");
  m.menu->addSeparator();
  m.start_all = add_menu_item(m.menu, "全部开始");
  m.pause_all = add_menu_item(m.menu, "全部暂停");
  m.retry_failed = add_menu_item(m.menu, "重试失败的任务");
  m.menu->addSeparator();
  m.copy_link = add_menu_item(m.menu, "复制文件外链");
  m.copy_direct = add_menu_item(m.menu, "复制文件直链");
  m.open_location = add_menu_item(m.menu, "打开文件位置");
  return m;
}

// The completed list's menu holds opening commands, then removal commands, then re-download and
// the same link and location items as the download menu.
CompletedMenu make_completed_menu(QWidget* parent) {
  CompletedMenu m;
  m.menu = new QMenu(parent);
  m.menu->setObjectName(QString::fromUtf8("下载完成菜单"));
  m.open_file = add_menu_item(m.menu, "打开文件");
  m.menu->addSeparator();
  m.delete_file = add_menu_item(m.menu, "删除文件");
  m.clear = add_menu_item(m.menu, "清空文件");
  m.menu->addSeparator();
  m.download_again = add_menu_item(m.menu, "下载文件");
  m.copy_link = add_menu_item(m.menu, "复制文件外链");
  m.copy_direct = add_menu_item(m.menu, "复制文件直链");
  m.open_location = add_menu_item(m.menu, "打开文件位置");
  return m;
}

}  // namespace quarrow::gui
