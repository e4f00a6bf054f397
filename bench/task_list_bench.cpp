// The desktop program (offscreen, in this process) with a long saved download
// list against one with an empty list: the time from the start to the list
// shown in the main window, the processor time the program takes while one
// download runs, and the time from the exit (what SIGTERM asks for) to the
// lists saved whole.
//
//   task_list_bench [TASKS]      (default 10000)
//
// Targets: the window shown within 1 s of the empty list's time, at most
// twice the empty list's processor time during the download, every task
// saved within 5 s of the exit.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "desktop_start.h"
#include "core/config/config_store.h"
#include "core/download/list_format.h"
#include "core/download/task_rows.h"
#include "gui/app/app.h"
#include "gui/app/main_window.h"
#include "gui/disk/disk_browser.h"
#include "gui/download/download_controller.h"
#include "server_fixture.h"
#include "text_testing.h"

using namespace quarrow;
using namespace quarrow::bench;
using quarrow::testing::as_text;

namespace {

constexpr double kShownTarget = 1.0, kCpuTarget = 2.0, kSavedTarget = 5.0;  // s, ratio, s
constexpr double kWatch = 3.0;                                               // s of the download watched

double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Figures {
  double shown_s = -1;
  double cpu_s = -1;  // during kWatch seconds of the download
  double saved_s = -1;
  size_t saved_rows = 0;
};

// `tasks` paused tasks in the saved download list, as a run that ended left them.
void save_tasks(int tasks) {
  download::ListRows rows;
  for (int i = 0; i < tasks; ++i) {
    download::Task t = download::new_task(Text::from_bytes("saved " + std::to_string(i) + ".bin"), "1.0 M"_t,
                                          Text::from_bytes("http://example.invalid/i" + std::to_string(i)), {},
                                          "/tmp/"_t);
    t.number = i + 1;
    t.state = download::TaskState::paused;
    rows.push_back(download::saved_cells(t, download::TaskList::download));
  }
  config::config_write("超级列表框"_t, "超级列表框_下载列表"_t, download::encode_list(rows));
}

Figures run_program(int tasks, test::Emulator& server, const Text& link, const std::string& save_dir) {
  save_tasks(tasks);
  config::config_write("下载设置"_t, "选择框_添加后立即开始"_t, "真"_t);
  Figures f;
  gui::App desktop;
  bool finished = false;
  QObject::connect(&desktop, &gui::App::finished, [&] { finished = true; });
  const auto start = Clock::now();
  desktop.start();
  gui::MainWindow* w = nullptr;
  if (!spin_until(
          [&] {
            return (w = desktop.main_window()) && w->first_activation_done() &&
                   w->download_list()->model()->rowCount() == tasks;
          },
          60))
    return f;
  f.shown_s = seconds_since(start);
  spin_until([&] { return !w->disk_browser()->listing(); }, 60);

  // One download the service holds to a steady rate.
  download::DownloadEngine& engine = w->downloads()->engine();
  const download::TaskId id =
      engine.add(download::new_task("held.bin"_t, "64.0 M"_t, link, {}, as_text(save_dir + "/")));
  spin_until([&] { return engine.find(id) && engine.find(id)->done > 0; }, 60);
  const double cpu_before = process_cpu_seconds();
  QEventLoop watch;  // the program's own loop, idle between its events
  QTimer::singleShot(static_cast<int>(kWatch * 1000), &watch, &QEventLoop::quit);
  watch.exec();
  f.cpu_s = process_cpu_seconds() - cpu_before;

  const auto exiting = Clock::now();
  desktop.exit_program();
  spin_until([&] { return finished; }, 60);
  f.saved_s = seconds_since(exiting);
  f.saved_rows = download::decode_list(config::config_read("超级列表框"_t, "超级列表框_下载列表"_t)).size();
  server.clear_request_log();
  std::filesystem::remove_all(save_dir);
  std::filesystem::create_directories(save_dir);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int tasks = std::max(argc > 1 ? std::atoi(argv[1]) : 10000, 1);
  const std::string run_dir = prepare_desktop_start();
  const std::string save_dir = run_dir + "/saved";
  std::filesystem::create_directories(save_dir);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  std::printf("targets: shown within %.0f s of an empty list's start, at most %.0fx its processor time during a "
              "download, every task saved within %.0f s of the exit\n",
              kShownTarget, kCpuTarget, kSavedTarget);
  test::Emulator server;
  server.create_account("bench", "secret123");
  const test::FileInfo file = server.create_generated_file("bench", "held.bin", 64 << 20);
  server.add_fault({"rate", "4194304", "share", "/dl/"});
  remember_log_in(server, "bench", run_dir);
  gui::MainWindow::tray_available = [] { return true; };
  const Text link = as_text(server.share_url() + "/" + file.key);

  run_program(0, server, link, save_dir);  // uncounted: the first start loads what the others find loaded
  Figures empty, full;
  for (int round = 0; round < 3; ++round) {  // alternating, each side's best kept
    for (bool long_list : {round % 2 == 0, round % 2 != 0}) {
      const Figures f = run_program(long_list ? tasks : 0, server, link, save_dir);
      Figures& best = long_list ? full : empty;
      if (best.shown_s < 0 || (f.shown_s >= 0 && f.shown_s < best.shown_s)) best.shown_s = f.shown_s;
      if (best.cpu_s < 0 || (f.cpu_s >= 0 && f.cpu_s < best.cpu_s)) best.cpu_s = f.cpu_s;
      if (best.saved_s < 0 || f.saved_s > best.saved_s) best.saved_s = f.saved_s;  // the slowest save
      best.saved_rows = f.saved_rows;
    }
  }
  std::printf("\n%10s %9s %12s %9s %11s\n", "tasks", "shown s", "cpu s (3 s)", "saved s", "rows saved");
  for (const auto& [n, f] : {std::pair{0, empty}, std::pair{tasks, full}})
    std::printf("%10d %9.3f %12.3f %9.3f %11zu\n", n, f.shown_s, f.cpu_s, f.saved_s, f.saved_rows);
  const double shown_gap = full.shown_s - empty.shown_s;
  const double cpu_ratio = empty.cpu_s > 0 ? full.cpu_s / empty.cpu_s : 0;
  std::printf("\nshown %.3f s after the empty list's (%s), processor time %.2fx (%s), saved in %.3f s with %zu rows (%s)\n",
              shown_gap, shown_gap <= kShownTarget ? "met" : "MISSED", cpu_ratio,
              cpu_ratio <= kCpuTarget ? "met" : "MISSED", full.saved_s,
              full.saved_rows, full.saved_s <= kSavedTarget && full.saved_rows == static_cast<size_t>(tasks) + 1 ? "met" : "MISSED");
  std::filesystem::remove_all(run_dir);
  return 0;
}
