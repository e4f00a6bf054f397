// "任务限速" of the download list's menu: the selected tasks' own limit, in
// KB/s (0 for none), applied at once to those running.
#include <QInputDialog>
#include <QPointer>

#include "core/config/settings.h"
#include "gui/download/download_commands.h"

namespace quarrow::gui {
namespace {

void ask_task_limit(DownloadController& d) {
  const std::vector<download::Task> tasks = selected_tasks(d.page().download_list);
  if (tasks.empty()) return;
  auto* dialog = new QInputDialog(d.page().window);
  dialog->setObjectName("对话框_任务限速");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QString::fromUtf8("任务限速"));
  dialog->setLabelText(tasks.size() == 1 ? QString::fromUtf8("这个任务的下载限速（KB/s，0 为不限）：")
                                         : QString::fromUtf8("这 %1 个任务各自的下载限速（KB/s，0 为不限）：")
                                               .arg(tasks.size()));
  dialog->setInputMode(QInputDialog::IntInput);
  dialog->setIntRange(0, config::kMaxLimitKb);
  dialog->setIntStep(64);
  dialog->setIntValue(static_cast<int>(tasks.front().limit / 1024));
  // The tasks chosen now, whatever the list does while the question is up.
  QObject::connect(dialog, &QInputDialog::intValueSelected, &d,
                   [target = QPointer<DownloadController>(&d), ids = ids_of(tasks)](int kb) {
                     if (target) target->engine().set_limit(ids, int64_t{kb} * 1024);
                   });
  dialog->open();
}

}  // namespace

void install_task_limit_command(DownloadController& d) {
  QObject::connect(d.page().downloading_menu.task_limit, &QAction::triggered, &d, [&d] { ask_task_limit(d); });
}

}  // namespace quarrow::gui
