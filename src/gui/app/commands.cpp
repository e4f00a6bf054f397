#include "gui/app/commands.h"

#include "gui/app/main_window.h"
#include "gui/app/persisted_lists.h"
#include "gui/disk/dialog_commands.h"
#include "gui/download/download_commands.h"
#include "gui/upload/upload_commands.h"

namespace quarrow::gui {

void install_main_window_commands(MainWindow& window) {
  install_disk_commands(window.disk_view(), window.disk_menu());

  DownloadController* downloads = install_download_commands(window.download_page(), &window);
  window.set_downloads(downloads);
  QObject::connect(downloads, &DownloadController::counts_changed, &window, &MainWindow::set_tab_captions);
  // Its worker stops and is joined before anything it uses goes.
  QObject::connect(&window, &MainWindow::closing, downloads, [downloads] { downloads->shutdown(); });
  QObject::connect(downloads, &DownloadController::run_finished, &window, [&window](bool all) {
    window.notify_if_away(QString::fromUtf8(all ? "下载完成" : "下载结束"),
                          QString::fromUtf8(all ? "下载列表中的任务已全部下载完成。" : "下载已结束，还有任务未完成。"));
  });
  install_persisted_lists(window);

  install_upload_commands(window.upload_target(), window.disk_menu().upload, window.disk_list());
}

}  // namespace quarrow::gui
