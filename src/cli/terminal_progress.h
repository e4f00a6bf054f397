// Downloads on a terminal: an engine of the command-line program's own, with
// one progress line per running transfer on stderr (redrawn in place on a
// terminal, a plain line a second per transfer otherwise) and Ctrl-C as a
// pause of everything, the partial files kept for the next run.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "core/download/engine.h"
#include "core/net/rate_limiter.h"

namespace quarrow::cli {

struct TerminalRun {
  download::RunSummary summary;
  std::vector<download::Task> arrived;  // in the order they arrived
  std::vector<download::Task> failed;   // in list order
  bool stopped = false;                 // Ctrl-C
};

class TerminalDownloads {
 public:
  // Every transfer together at most `limit_rate` bytes per second (0: none).
  explicit TerminalDownloads(download::EngineOptions options, int64_t limit_rate = 0);
  ~TerminalDownloads();

  // Runs the tasks to their end: arrived, failed or stopped by Ctrl-C (a
  // second Ctrl-C ends the program).
  TerminalRun run(const std::vector<download::Task>& tasks);

  // Something that adds tasks to the engine while the run goes on (a folder
  // being walked): the run lasts while `busy` says so, and Ctrl-C calls `stop`.
  struct Feeder {
    std::function<bool()> busy;
    std::function<void()> stop;
  };
  TerminalRun run(const std::vector<download::Task>& tasks, const Feeder& feeder);
  download::DownloadEngine& engine() { return engine_; }

 private:
  void draw(bool last);

  net::RateLimiter limit_;
  download::DownloadEngine engine_;
  bool tty_ = false;
  int drawn_lines_ = 0;
  std::map<download::TaskId, long long> printed_at_;  // when each transfer's line was last printed (ms)
  size_t arrived_told_ = 0;  // files that arrived and were said so
};

}  // namespace quarrow::cli
