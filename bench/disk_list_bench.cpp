// Big folders in the window: folders of 1,000, 10,000 and 100,000 files opened
// in the desktop program's main window (offscreen) against quarrow-server, and
// `quarrow-cli ls` of the same folders beside it.
//
//   disk_list_bench [LARGEST]      (default 100000; the folders are LARGEST/100, /10 and LARGEST)
//
// Per folder: the time from the double click to the last row shown, the
// longest stall of the UI thread while it opens (the lateness of a 5 ms
// timer), the resident memory before opening, at its peak and after leaving
// the folder for the root again, and the time of a sort by each column (the
// median of three sorts up and three down, each to the view laid out again).
// Beside them, for the largest folder, how the time to the last row divides
// between the listing itself and the making of the rows with their sort keys
// (both off the UI thread). Targets at 100,000: no stall over 100 ms, each
// sort under 200 ms, memory after leaving within 30 MiB of before opening.
// Figures only; nothing here fails.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "desktop_start.h"
#include "core/disk/listing.h"
#include "gui/app/app.h"
#include "gui/app/main_window.h"
#include "gui/disk/disk_browser.h"
#include "server_fixture.h"
#include "text_testing.h"

using namespace quarrow;
using namespace quarrow::bench;
using quarrow::testing::as_text;

namespace {

constexpr double kStallTarget = 0.100, kSortTarget = 0.200, kMemoryTarget = 30;  // s, s, MiB

double mib(long kib) { return static_cast<double>(kib) / 1024; }

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The UI thread's longest stall while it runs: how late a 5 ms timer fired,
// and how much processor time the thread spent between two of its ticks (on
// a busy machine the first also counts the time other programs had the
// processor).
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(5);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double since = static_cast<double>(clock_.nsecsElapsed()) / 1e9, cpu = thread_cpu_seconds();
      longest_ = std::max(longest_, since - 0.005);
      longest_cpu_ = std::max(longest_cpu_, cpu - cpu_);
      clock_.restart();
      cpu_ = cpu;
    });
  }
  void start() {
    longest_ = longest_cpu_ = 0;
    clock_.start();
    cpu_ = thread_cpu_seconds();
    timer_.start();
  }
  void stop() { timer_.stop(); }
  double longest() const { return longest_; }
  double longest_cpu() const { return longest_cpu_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  double cpu_ = 0;
  double longest_ = 0, longest_cpu_ = 0;
};

// Everything the windows started in the background has finished.
void settle() {
  for (int i = 0; i < 5; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

// Starts the peak resident size (VmHWM) again from the current size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Figures {
  int files = 0;
  double shown_s = 0, stall_s = 0, stall_cpu_s = 0;
  double sort_s[3] = {0, 0, 0};
  long before_kib = 0, peak_kib = 0, after_kib = 0;
};

Figures open_folder(gui::MainWindow* w, int64_t folder_id, int files) {
  gui::DiskBrowser* browser = w->disk_browser();
  QTreeView* list = w->disk_list();
  Figures f;
  f.files = files;
  settle();
  f.before_kib = status_kib("VmRSS:");
  reset_peak();

  StallMeter stalls;
  stalls.start();
  const auto start = Clock::now();
  browser->show_folder(Text::number(folder_id), [] {});
  // The last row is shown once the model holds it and the view has laid it out.
  spin_until([&] { return !browser->listing() && list->model()->rowCount() == files; });
  list->scrollToBottom();
  QCoreApplication::processEvents();
  f.shown_s = seconds_since(start);
  stalls.stop();
  f.stall_s = stalls.longest();
  f.stall_cpu_s = stalls.longest_cpu();

  // Up and down by each column, three times over: the median of the six.
  for (int column : {gui::kDiskName, gui::kDiskSize, gui::kDiskTime}) {
    std::vector<double> times;
    for (int round = 0; round < 3; ++round) {
      for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        const auto sort_start = Clock::now();
        list->sortByColumn(column, order);
        QCoreApplication::processEvents();
        times.push_back(seconds_since(sort_start));
      }
    }
    f.sort_s[column] = median(times);
  }
  f.peak_kib = status_kib("VmHWM:");

  // Back to the service's order and to the root, whose listing replaces this one.
  list->header()->setSortIndicator(-1, Qt::AscendingOrder);
  browser->open_path_button(0);
  spin_until([&] { return !browser->listing(); });
  settle();
  f.after_kib = status_kib("VmRSS:");
  return f;
}

// quarrow-cli ls of the folder, the best of three.
double cli_ls(const std::string& cli, int64_t folder_id, size_t* lines) {
  double best_s = 1e9;
  for (int i = 0; i < 3; ++i) {
    std::string out;
    const double t = run_timed({cli, "ls", std::to_string(folder_id)}, &out, true);
    if (t < 0) return -1;
    best_s = std::min(best_s, t);
    *lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  }
  return best_s;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = std::max(argc > 1 ? std::atoi(argv[1]) : 100000, 100);
  const std::string run_dir = prepare_desktop_start();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  std::printf("targets at 100,000 files: UI stall <= %.0f ms, each sort <= %.0f ms, memory after leaving within %.0f "
              "MiB of before opening\n",
              kStallTarget * 1000, kSortTarget * 1000, kMemoryTarget);
  test::Emulator server;
  server.create_account("bench", "secret123");
  std::vector<std::pair<int, int64_t>> folders;
  for (int files : {largest / 100, largest / 10, largest}) {
    const test::FolderInfo f = server.create_folder("bench", "files " + std::to_string(files));
    server.create_files("bench", "file {n}.dat", files, f.id, 100, 64 << 20);
    folders.emplace_back(files, f.id);
  }
  remember_log_in(server, "bench", run_dir);

  gui::MainWindow::tray_available = [] { return true; };
  gui::App desktop;
  desktop.start();
  gui::MainWindow* w = nullptr;
  if (!spin_until([&] { return (w = desktop.main_window()) && w->first_activation_done(); }, 60) ||
      !spin_until([&] { return !w->disk_browser()->listing(); }, 60)) {
    std::fprintf(stderr, "the main window did not open\n");
    return 1;
  }
  w->show();
  w->resize(900, 700);
  spin_until([&] { return w->isVisible(); }, 10);

  std::vector<Figures> figures;
  for (const auto& [files, id] : folders) figures.push_back(open_folder(w, id, files));

  std::printf("\nfolders opened in the window (offscreen, page size 20):\n");
  std::printf("  %8s %8s %9s %8s %8s %8s %8s %10s %9s %9s %9s\n", "files", "shown s", "stall ms", "cpu ms",
              "name ms", "size ms", "time ms", "before MiB", "peak MiB", "after MiB", "delta MiB");
  for (const Figures& f : figures)
    std::printf("  %8d %8.3f %9.1f %8.1f %8.1f %8.1f %8.1f %10.1f %9.1f %9.1f %9.1f\n", f.files, f.shown_s,
                f.stall_s * 1000, f.stall_cpu_s * 1000, f.sort_s[0] * 1000, f.sort_s[1] * 1000, f.sort_s[2] * 1000,
                mib(f.before_kib), mib(f.peak_kib), mib(f.after_kib), mib(f.after_kib - f.before_kib));
  std::printf("  (stall: the 5 ms timer's longest lateness; cpu: the UI thread's processor time between two ticks)\n");
  const Figures& big = figures.back();
  const double slowest_sort = std::max({big.sort_s[0], big.sort_s[1], big.sort_s[2]});
  std::printf("  at %d: stall %s, sorts %s, memory after leaving %s\n", big.files,
              big.stall_s <= kStallTarget ? "met" : "MISSED", slowest_sort <= kSortTarget ? "met" : "MISSED",
              mib(big.after_kib - big.before_kib) <= kMemoryTarget ? "met" : "MISSED");

  const auto listing_start = Clock::now();
  disk::DiskListing listing = disk::list_folder_entries(Text::number(folders.back().second));
  const double listing_s = seconds_since(listing_start);
  const size_t entries = listing.entries.size();
  const auto rows_start = Clock::now();
  const auto rows = gui::prepare_rows(std::move(listing.entries), QLocale(), -1, Qt::AscendingOrder);
  std::printf("  of the %zu: the listing %.3f s, the rows with their keys %.3f s\n", entries, listing_s,
              seconds_since(rows_start));

  std::printf("\nquarrow-cli ls of the same folders (best of 3):\n");
  const std::string cli = QUARROW_CLI_BINARY;
  for (const auto& [files, id] : folders) {
    size_t lines = 0;
    const double t = cli_ls(cli, id, &lines);
    std::printf("  %8d files: %.3f s (%zu lines)\n", files, t, lines);
  }

  w->close();
  std::filesystem::remove_all(run_dir);
  return 0;
}
