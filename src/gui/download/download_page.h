// What the download commands get from the main window: their two lists, their
// menus and status bar, the disk list's selection for "下载文件", and a few
// calls back. Nothing else of the window is theirs.
#pragma once

#include <QAction>
#include <QString>
#include <QTreeView>

#include <functional>
#include <optional>
#include <vector>

#include "core/disk/disk_item.h"
#include "core/download/task.h"
#include "gui/download/download_menus.h"
#include "gui/download/status_parts.h"

namespace quarrow::gui {

// The disk list's right-clicked row and every selected row, in list order.
struct DiskSelection {
  disk::DiskItem clicked;
  std::vector<disk::DiskItem> selected;
};

struct DownloadPage {
  QWidget* window = nullptr;  // owns the messages
  QTreeView* download_list = nullptr;
  QTreeView* completed_list = nullptr;
  StatusParts* status_bar = nullptr;
  DownloadingMenu downloading_menu;
  CompletedMenu completed_menu;
  QAction* tray_new_task = nullptr;  // the tray menu's 新建任务
  QAction* disk_download = nullptr;  // the disk menu's 下载文件
  // Nothing when no disk row was right-clicked.
  std::function<std::optional<DiskSelection>()> disk_selection;
  std::function<void(const QString&)> balloon;
  // Shows the window again (the tray's 新建任务 does so first).
  std::function<void()> show_window;
  // Picks a save folder; "" when cancelled.
  std::function<QString()> pick_folder;
  // The fixed download folder fell back to the default one: the settings page shows it.
  std::function<void(const Text&)> fixed_folder_changed;
  // Opens NewTaskWindow; the rows it finds go to `add_tasks`.
  using AddTasks = std::function<void(const std::vector<download::Task>&)>;
  std::function<void(AddTasks add_tasks)> open_new_task;
};

}  // namespace quarrow::gui
