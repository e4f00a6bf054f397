// What the main window does around a run of downloads: keeps the system from
// sleeping while it runs (设置 "下载时阻止系统休眠"), carries out the action
// chosen for its end (退出程序, 挂起, 关机, 运行命令), and asks before the
// tray's "退出云盘" ends transfers under way.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quarrow::gui {

class MainWindow;
class DownloadController;

struct RunActionHooks {
  // Seconds the user has to cancel a suspend or a power-off (tests shorten it).
  int countdown_s = 30;
  // Carries out a command line (tests record it instead).
  std::function<bool(const QString& program, const QStringList& arguments)> run_command;
};
RunActionHooks& run_action_hooks();

void install_run_actions(MainWindow& window, DownloadController& downloads);

// "退出云盘": asks first while transfers run and the setting says so (with
// "不再询问"); then, or at once, the window asks to end the program.
void request_exit(MainWindow& window);

}  // namespace quarrow::gui
