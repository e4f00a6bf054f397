// Downloads on a terminal: the queue, the run's status and its host for the
// command-line program, with one progress line on stderr (redrawn in place on a
// terminal, a plain line per update otherwise) and Ctrl-C as a stop request.
#pragma once

#include <mutex>

#include "core/download/run_host.h"
#include "core/download/run_status.h"
#include "core/download/runner.h"
#include "core/download/task_queue.h"

namespace quarrow::cli {

class TerminalDownloads : public download::RunHost {
 public:
  explicit TerminalDownloads(const std::vector<download::TaskRow>& tasks);
  ~TerminalDownloads() override;

  // Runs the rows through the download runner on this thread. Ctrl-C asks the
  // run to stop (the partial file stays for the next run); a second one ends
  // the program.
  download::RunOutcome run();
  download::TaskQueue& queue() { return queue_; }

  void copy_to_clipboard(const Text&) override {}
  void completion_sound() override {}
  void ask(std::shared_ptr<download::UserQuestion> question) override;
  bool resume_enabled() override { return true; }

 private:
  void draw();
  void finish_line();

  download::TaskQueue queue_;
  download::RunStatus status_;
  int watcher_ = 0;
  std::mutex mutex_;
  Text drawn_;  // the progress text of the last line drawn
  bool tty_ = false;
  bool open_ = false;
};

}  // namespace quarrow::cli
