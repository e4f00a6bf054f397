// The desktop program run by a test as a process of its own, driven from inside
// (a test cannot click in another process). It resumes the saved log-in, then
// "download-run" starts every task of the download list (全部开始), "add-nothing" leaves the
// restored lists to themselves, "add-rows" queues two tasks and leaves the file
// "rows-added" in the run directory, "copy-direct-link" queues a paused task
// whose link is QUARROW_TEST_LINK and gives its "复制文件直链"; each runs until
// killed or ended by SIGTERM, which takes the program's own way out. When a
// message box shows, the file "message-shown" appears in the run directory.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <string>

#include "gui/disk/disk_browser.h"
#include "gui/download/download_controller.h"
#include "core/config/run_dir.h"
#include "core/text/codepage.h"
#include "gui_support.h"
#include "task_views.h"
#include "gui/app/app.h"
#include "gui/app/exit_signals.h"
#include "gui/app/main_window.h"

namespace quarrow::testing {

int run_child_program(const std::string& mode) {
  if (mode != "download-run" && mode != "add-rows" && mode != "add-nothing" && mode != "copy-direct-link") return 2;
  gui::App app;
  QObject::connect(&app, &gui::App::finished, qApp, &QApplication::quit, Qt::QueuedConnection);
  gui::ExitSignals exits([&app] { app.exit_program(); });
  QTimer messages;
  QObject::connect(&messages, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!qobject_cast<QMessageBox*>(top) || !top->isVisible()) continue;
      std::ofstream(util::local_path(config::run_dir() + "message-shown")) << "1";
      messages.stop();
    }
  });
  messages.start(20);
  app.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    gui::MainWindow* w = app.main_window();
    if (!w || !w->first_activation_done() || w->disk_browser()->listing()) return;
    poll.stop();
    if (mode == "add-rows") {
      for (const char* name : {"queued-1.zip", "queued-2.zip"}) {
        download::Task t;
        t.name = Text::from_bytes(name);
        t.size_text = "等待计算"_t;
        t.link = "http://example.invalid/i" + Text::from_bytes(name);
        t.folder = "/tmp/";
        w->downloads()->engine().add(t);
      }
      std::ofstream(util::local_path(config::run_dir() + "rows-added")) << "1";
      return;
    }
    if (mode == "add-nothing") return;  // the restored lists run by themselves
    if (mode == "copy-direct-link") {
      const char* link = std::getenv("QUARROW_TEST_LINK");
      download::Task t;
      t.name = "x.zip"_t;
      t.size_text = "等待计算"_t;
      t.link = Text::from_bytes(link ? link : "");
      t.folder = "/tmp/";
      download::DownloadEngine& engine = w->downloads()->engine();
      engine.pause({engine.add(t)});
      select_row(w->download_list(), 0);
      emit w->download_list()->customContextMenuRequested(QPoint(2, 2));
      w->downloading_menu().menu->hide();
      w->downloading_menu().copy_direct->trigger();
      return;
    }
    emit w->download_list()->customContextMenuRequested(QPoint(2, 2));
    w->downloading_menu().menu->hide();
    w->downloading_menu().start_all->trigger();
  });
  poll.start(20);
  return QApplication::exec();
}

}  // namespace quarrow::testing
