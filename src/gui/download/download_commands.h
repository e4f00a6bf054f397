// The download commands of the main window: the download list's menu
// "正在下载菜单", the completed list's menu "下载完成菜单", the disk menu's
// "下载文件", and the tray's "新建任务".
#pragma once

#include <QTreeView>

#include <optional>

#include "core/download/task_queue.h"
#include "gui/download/download_controller.h"
#include "gui/download/download_page.h"

namespace quarrow::gui {

// Creates the window's download controller, shows its lists in the page's
// views and wires every command to it.
DownloadController* install_download_commands(const DownloadPage& page, QObject* parent);

// The commands on single rows of both lists (links, files, folders, removal).
void install_row_commands(DownloadController& downloads);
// The disk menu's "下载文件": the selected disk files become download tasks.
void queue_disk_files(DownloadController& downloads);

// The clicked (selected) row of a list view as it stands now; nothing when none.
std::optional<download::QueuedTask> clicked_task(QTreeView* view);

}  // namespace quarrow::gui
