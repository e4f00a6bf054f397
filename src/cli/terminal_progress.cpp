#include "cli/terminal_progress.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "cli/cli_io.h"
#include "core/download/task_fetch.h"
#include "core/download/task_texts.h"

namespace quarrow::cli {
namespace {

std::atomic<bool> interrupted{false};

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string line_of(const download::Task& t) {
  const std::string name = terminal_text(t.name.empty() ? t.link : t.name);
  // A file found whole from an earlier run: said as the other commands say it.
  if (t.state == download::TaskState::done && !t.reason.empty()) return name + " " + terminal_text(t.reason);
  std::string line = name;
  for (const Text& part : {download::task_size_text(t), download::task_percent_text(t),
                           download::task_speed_text(t), download::task_remaining_text(t)})
    if (!part.empty()) line += "  " + terminal_text(part);
  if (t.state != download::TaskState::downloading) line += "  " + terminal_text(download::state_text(t, 5));
  return line;
}

}  // namespace

TerminalDownloads::TerminalDownloads(download::EngineOptions options, int64_t limit_rate)
    : limit_(limit_rate), engine_(download::fetch_task, std::move(options), &limit_), tty_(::isatty(STDERR_FILENO) == 1) {}

TerminalDownloads::~TerminalDownloads() { engine_.shutdown(); }

void TerminalDownloads::draw(bool last) {
  // A line that stays for each file that arrived, above the lines of the transfers.
  std::string arrived;
  const std::vector<download::Task> completed = engine_.tasks(download::TaskList::completed);
  // The newest stand first: the new ones, oldest first, are those above the ones told before.
  for (size_t i = completed.size() - std::min(arrived_told_, completed.size()); i-- > 0;)
    arrived += line_of(completed[i]) + (tty_ ? "\033[K\n" : "\n");
  arrived_told_ = completed.size();
  std::vector<download::Task> shown;
  for (const download::Task& t : engine_.tasks(download::TaskList::download))
    if (t.state == download::TaskState::downloading || t.state == download::TaskState::retrying ||
        t.state == download::TaskState::resolving)
      shown.push_back(t);
  if (!tty_) {
    std::cerr << arrived;
    // A plain line per transfer, at most once a second each.
    const long long now = now_ms();
    for (const download::Task& t : shown) {
      long long& at = printed_at_[t.id];
      if (now - at < 1000) continue;
      at = now;
      std::cerr << line_of(t) << '\n';
    }
    return;
  }
  std::string out;
  if (drawn_lines_ > 0) out += "\033[" + std::to_string(drawn_lines_) + "F";  // back to the first line drawn
  out += arrived;
  for (const download::Task& t : shown) out += line_of(t) + "\033[K\n";
  for (int i = static_cast<int>(shown.size()); i < drawn_lines_; ++i) out += "\033[K\n";
  const int cleared = std::max(drawn_lines_ - static_cast<int>(shown.size()), 0);
  if (cleared > 0) out += "\033[" + std::to_string(cleared) + "F";
  drawn_lines_ = last ? 0 : static_cast<int>(shown.size());
  std::cerr << out << std::flush;
}

TerminalRun TerminalDownloads::run(const std::vector<download::Task>& tasks) { return run(tasks, Feeder{}); }

TerminalRun TerminalDownloads::run(const std::vector<download::Task>& tasks, const Feeder& feeder) {
  struct sigaction action {};
  action.sa_handler = [](int) { interrupted = true; };
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  interrupted = false;
  ::sigaction(SIGINT, &action, &previous);

  TerminalRun out;
  std::vector<download::TaskId> ids;
  for (const download::Task& t : tasks) ids.push_back(engine_.add(t));
  bool paused = false;
  auto feeding = [&] { return feeder.busy && feeder.busy(); };
  auto pause = [&] {
    if (feeder.stop) feeder.stop();
    engine_.pause_all();
    paused = true;
  };
  for (;;) {
    // Asked before the engine: whatever the feeder added by then counts.
    const bool more = feeding() && !paused;
    const bool idle = engine_.wait_idle(std::chrono::milliseconds(200));
    if (idle && !more) break;
    // The engine may be idle for a while as the feeder lists.
    if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (interrupted && !paused) pause();
    draw(false);
  }
  if (interrupted && !paused) pause();
  draw(true);
  ::sigaction(SIGINT, &previous, nullptr);

  out.stopped = interrupted;
  const std::vector<download::Task> completed = engine_.tasks(download::TaskList::completed);
  out.arrived.assign(completed.rbegin(), completed.rend());
  for (const download::Task& t : engine_.tasks(download::TaskList::download))
    if (t.state == download::TaskState::failed) out.failed.push_back(t);
  return out;
}

}  // namespace quarrow::cli
