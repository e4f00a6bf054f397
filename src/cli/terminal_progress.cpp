#include "cli/terminal_progress.h"

#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "cli/cli_io.h"
#include "core/download/task_records.h"
#include "core/state/download_state.h"
#include "core/text/text_search.h"

namespace quarrow::cli {

using download::TaskList;

TerminalDownloads::TerminalDownloads(const std::vector<download::TaskRow>& tasks)
    : tty_(::isatty(STDERR_FILENO) == 1) {
  queue_.replace(TaskList::download, tasks);
  // The progress column is the last thing an update writes: the line is drawn then.
  watcher_ = queue_.watch([this](TaskList list, bool rows) {
    if (list == TaskList::download && !rows) draw();
  });
}

TerminalDownloads::~TerminalDownloads() { queue_.unwatch(watcher_); }

void TerminalDownloads::draw() {
  std::optional<download::TaskRow> row = queue_.find(TaskList::download, state::download_state().task);
  if (!row) return;
  const Text& progress = (*row)[download::kProgressColumn];
  std::lock_guard lock(mutex_);
  if (progress == drawn_) return;
  drawn_ = progress;
  const download::RunStatus::Parts parts = status_.get();
  std::string line = terminal_text((*row)[download::kNameColumn]) + "  " + terminal_text(parts.text[2]) + "  " +
                     terminal_text(parts.text[3]) + "  " + terminal_text(progress);
  if (tty_) std::cerr << '\r' << line << "\033[K" << std::flush;
  else std::cerr << line << '\n';
  open_ = tty_;
}

void TerminalDownloads::finish_line() {
  std::lock_guard lock(mutex_);
  if (open_) std::cerr << '\n';
  open_ = false;
}

void TerminalDownloads::ask(std::shared_ptr<download::UserQuestion> question) {
  finish_line();
  // Nothing is copied on a terminal: the link stands in the message itself.
  std::cerr << terminal_text(util::replace_all(question->message(),
                                               "下载地址已复制，请手动打开网页粘贴下载地址进行查看!\r\n"_t, ""))
            << '\n';
  question->answer();
}

download::RunOutcome TerminalDownloads::run() {
  if (!download::begin_download_run(queue_, status_)) fail(kFailed, "another download is running in this program");
  struct sigaction action {};
  action.sa_handler = [](int) { state::request_stop(); };
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGINT, &action, &previous);
  download::RunOutcome outcome = download::download_runner(queue_, status_, *this);
  ::sigaction(SIGINT, &previous, nullptr);
  finish_line();
  return outcome;
}

}  // namespace quarrow::cli
