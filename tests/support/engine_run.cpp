/*
 * Builds engine options and tasks for tests, and wraps a DownloadEngine running the real
 * fetch_task, recording each run summary the engine reports.
 */
#include "engine_run.h"

#include "core/download/task_fetch.h"

namespace quarrow::testing {

download::EngineOptions test_engine_options(int jobs, int connections, bool resume) {
  download::EngineOptions o;
  o.jobs = jobs;
  o.connections = connections;
  o.resume = resume;
  o.retry_delays_ms = {20, 40, 80, 160};
  return download::clamped(o);
}

download::Task share_task(const Text& name, const Text& link, const Text& folder, const Text& password) {
  download::Task t;
  t.name = name;
  t.link = link;
  t.password = password;
  t.folder = folder;
  t.size_text = "等待计算"_t;
  return t;
}

download::Task direct_task(const Text& name, const Text& direct, const Text& folder) {
  download::Task t;
  t.name = name;
  t.direct = direct;
  t.folder = folder;
  t.size_text = "未知"_t;
  return t;
}

EngineRun::EngineRun(const download::EngineOptions& options, net::RateLimiter* limit)
    : engine(download::fetch_task, options, limit) {
  engine.on_run_finished([this](const download::RunSummary& s) {
    // Summaries are appended under mutex_, the same lock runs() takes for its copy.
    std::lock_guard lock(mutex_);
    runs_.push_back(s);
  });
}

// engine is declared before mutex_ and runs_, so it is destroyed after them; shutting it down in
// this body happens while the state its callback uses still exists.
EngineRun::~EngineRun() { engine.shutdown(); }

bool EngineRun::run(const std::vector<download::Task>& tasks) {
  for (const download::Task& t : tasks) engine.add(t);
  return wait();
}

bool EngineRun::wait(std::chrono::milliseconds timeout) { return engine.wait_idle(timeout); }

std::vector<download::RunSummary> EngineRun::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

}  // namespace quarrow::testing
