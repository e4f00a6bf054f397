// The download commands of the main window: the download list's menu
// "正在下载菜单", the completed list's menu "下载完成菜单", the disk menu's
// "下载文件", and the tray's "新建任务".
#pragma once

#include <QTreeView>

#include <memory>
#include <vector>

#include "core/config/settings.h"
#include "core/download/task.h"
#include "core/net/rate_limiter.h"
#include "gui/download/download_controller.h"
#include "gui/download/download_page.h"

namespace quarrow::gui {

// Creates the window's download controller, shows its lists in the page's
// views and wires every command to it.
// Every transfer takes its bytes from `limit` (the program's download limit) when one is given.
DownloadController* install_download_commands(const DownloadPage& page, const config::Settings& settings,
                                              QObject* parent, std::shared_ptr<net::RateLimiter> limit = nullptr);

// The commands on the rows of both lists (links, files, folders, removal).
void install_row_commands(DownloadController& downloads);
// The download list's "任务限速".
void install_task_limit_command(DownloadController& downloads);
// The disk menu's "下载文件": the selected disk files become download tasks.
void queue_disk_files(DownloadController& downloads);

// The selected tasks of a list view as it shows them now, in list order.
std::vector<download::Task> selected_tasks(QTreeView* view);
std::vector<download::TaskId> ids_of(const std::vector<download::Task>& tasks);

}  // namespace quarrow::gui
