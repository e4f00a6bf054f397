/*
 * Wires a new MainWindow's commands together: disk commands, speed limits, the download
 * controller, the 远程控制 server over the controller's engine, run-finished notices, run actions,
 * persisted lists and upload commands. The helpers are created with the window as parent. Order
 * matters: the controller must exist before the remote control and run actions that use it. The
 * closing signal is connected to remote's stop before downloads' shutdown, so Qt calls them in
 * that order.
 */
#include "gui/app/commands.h"

#include <QPointer>
#include <QTimer>

#include "gui/app/limit_controls.h"
#include "gui/app/main_window.h"
#include "gui/app/persisted_lists.h"
#include "gui/app/remote_control.h"
#include "gui/app/run_actions.h"
#include "gui/app/speed_limits.h"
#include "gui/common/desktop_services.h"
#include "gui/common/qt_text.h"
#include "gui/disk/dialog_commands.h"
#include "gui/download/download_commands.h"
#include "gui/download/run_summary.h"
#include "gui/upload/upload_commands.h"

namespace quarrow::gui {

void install_main_window_commands(MainWindow& window) {
  install_disk_commands(window.disk_view(), window.disk_menu());

  // One SpeedLimits feeds both the download controller and the uploads below.
  auto* limits = new SpeedLimits(window.settings_binding(), &window);
  install_limit_controls(window, *limits);
  DownloadController* downloads =
      install_download_commands(window.download_page(), window.settings(), &window, limits->downloads());
  window.set_downloads(downloads);
  // 远程控制 serves the window's engine: it stops first when the window goes, before the transfers end.
  auto* remote = new RemoteControl(downloads->engine(), window.settings_page()->remote_address_box, &window);
  window.set_remote_control(remote);
  QObject::connect(&window, &MainWindow::closing, remote, &RemoteControl::stop);
  // Queued: the first activation restores the lists before anyone remote sees them.
  QObject::connect(&window, &MainWindow::settings_changed, remote, [remote](const config::Settings& s) {
    // The settings are copied into the queued call, so the apply still has them after the signal
    // has returned.
    QTimer::singleShot(0, remote, [remote, s] { remote->apply(s); });
  });
  QObject::connect(downloads, &DownloadController::counts_changed, &window, &MainWindow::set_tab_captions);
  QObject::connect(&window, &MainWindow::settings_changed, downloads,
                   [downloads](const config::Settings& s) { downloads->apply_settings(s); });
  // Its transfers end, their threads joined, before anything they use goes.
  QObject::connect(&window, &MainWindow::closing, downloads, [downloads] { downloads->shutdown(); });
  QObject::connect(downloads, &DownloadController::run_finished, &window, [&window](const download::RunSummary& s) {
    const RunWords words = run_summary_words(s);
    // 查看 shows the list the run's news is in; 打开文件夹 the last file that arrived.
    const int page = s.failures.empty() ? 2 : 1;
    const QString last = s.saved.empty() ? QString() : qs(s.saved.back());
    window.notify_if_away(words.title, words.text,
                          {{"default", QString::fromUtf8("查看")},
                           {"open-folder", QString::fromUtf8("打开文件夹")},
                           {"view", QString::fromUtf8("查看")}},
                          [w = QPointer<MainWindow>(&window), page, last](const QString& key) {
                            // The QPointer turns null if the window is gone when the notice is
                            // clicked.
                            if (!w) return;
                            if (key == "open-folder") {
                              // Falls back to the fixed folder when no file was saved or revealing
                              // the last one fails.
                              if (last.isEmpty() || !reveal_in_folder(last)) explore_folder(qs(w->settings().fixed_folder));
                              return;
                            }
                            // Both "default" and "view" bring the window up on the chosen tab.
                            w->show_main_window();
                            w->activateWindow();
                            w->tabs()->setCurrentIndex(page);
                          });
  });
  install_run_actions(window, *downloads);
  install_persisted_lists(window);

  UploadTarget uploads = window.upload_target();
  // Uploads take their limit from the same SpeedLimits as downloads.
  uploads.limit = limits->uploads();
  install_upload_commands(uploads, window.disk_menu().upload, window.disk_list());
}

}  // namespace quarrow::gui
