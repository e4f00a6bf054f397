// A download engine with the real transfer, for tests against the emulator:
// tasks added, the run waited for, what arrived and what failed read back.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "core/download/engine.h"
#include "core/net/rate_limiter.h"

namespace quarrow::testing {

// Quick retries (tens of milliseconds) so a test of a retry waits little.
download::EngineOptions test_engine_options(int jobs = 1, int connections = 1, bool resume = true);

// A task for a share link (or, with `direct`, a bare direct URL) saved into `folder`.
download::Task share_task(const Text& name, const Text& link, const Text& folder, const Text& password = {});
download::Task direct_task(const Text& name, const Text& direct, const Text& folder);

class EngineRun {
 public:
  // Every transfer takes its bytes from `limit` when one is given.
  explicit EngineRun(const download::EngineOptions& options = test_engine_options(),
                     net::RateLimiter* limit = nullptr);
  ~EngineRun();

  download::DownloadEngine engine;

  // Adds the tasks and waits until nothing is active; false when 60 s passed first.
  bool run(const std::vector<download::Task>& tasks);
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  std::vector<download::Task> downloads() const { return engine.tasks(download::TaskList::download); }
  std::vector<download::Task> completed() const { return engine.tasks(download::TaskList::completed); }
  // The run summaries told so far.
  std::vector<download::RunSummary> runs() const;

 private:
  mutable std::mutex mutex_;
  std::vector<download::RunSummary> runs_;
};

}  // namespace quarrow::testing
