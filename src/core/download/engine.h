// The download engine: the download list and the completed list, and the
// transfers of several tasks at once. Each program owns one. Every call
// returns at once; the transfers run on threads of the engine's own, which
// report through the change callback, and the caller reads what changed with
// take_changes(). Nothing here waits on whoever shows the lists.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/download/engine_options.h"
#include "core/download/host_slots.h"
#include "core/download/task.h"
#include "core/download/task_work.h"
#include "core/net/rate_limiter.h"

namespace quarrow::download {

// What a run came to: from the moment something became active until nothing is.
struct RunSummary {
  int arrived = 0;
  struct Failure {
    TaskId id;
    Text name;
    Text reason;
  };
  std::vector<Failure> failures;
  std::vector<Text> saved;  // paths of the files that arrived, in order
  bool paused = false;      // something was paused or the engine stopped meanwhile
};

struct EngineStats {
  int active = 0;        // resolving, downloading or retrying
  int waiting = 0;       // queued
  int64_t speed = 0;     // bytes per second, every transfer together
  int run_done = 0;      // arrived in the current (or last) run
  int run_total = 0;     // of these many in it
  int failed = 0;        // failed tasks in the download list
  int tries = 0;         // tries whose threads have not ended yet (a paused one ends a moment later)
  bool running = false;  // anything active or queued
};

// What changed after a revision of the engine: whole lists when rows came,
// went or moved; otherwise the tasks whose fields changed. Every change
// raises the revision, so each reader keeps its own and asks with it.
struct EngineChanges {
  uint64_t revision = 0;  // the revision these changes bring the reader to
  bool rows_changed[2] = {false, false};
  std::vector<Task> tasks;
  bool any() const { return rows_changed[0] || rows_changed[1] || !tasks.empty(); }
};

enum class Move { top, up, down, bottom };

class DownloadEngine {
 public:
  // Every transfer's bytes are taken from `shared_limit` (the program's
  // download limit, which must outlive the engine) when one is given.
  DownloadEngine(TaskWork work, EngineOptions options, net::RateLimiter* shared_limit = nullptr);
  ~DownloadEngine();
  DownloadEngine(const DownloadEngine&) = delete;
  DownloadEngine& operator=(const DownloadEngine&) = delete;

  // Reading: copies taken under the lock.
  std::vector<Task> tasks(TaskList list) const;
  std::optional<Task> find(TaskId id) const;
  int count(TaskList list) const;
  EngineStats stats() const;
  EngineOptions options() const;

  // A new task at the end of the download list; waiting when options say
  // tasks start when added, else paused. Its number is the list's length.
  TaskId add(Task task);
  // The lists as they were saved: tasks active then are queued again.
  void restore(std::vector<Task> downloads, std::vector<Task> completed);

  // Per task; ids not in the download list are left alone.
  void start(const std::vector<TaskId>& ids);
  void pause(const std::vector<TaskId>& ids);
  void retry(const std::vector<TaskId>& ids);  // failed tasks, tries from 0
  // Out of either list; a transfer under way ends first. With delete_files,
  // a download's own partial file (and its record) or a completed task's file
  // goes too, once nothing writes it. Returns the tasks removed.
  std::vector<Task> remove(const std::vector<TaskId>& ids, bool delete_files = false);
  void move(const std::vector<TaskId>& ids, Move where);
  void start_all();
  void pause_all();
  void retry_failed();
  // Bytes per second for each of these tasks alone (0: none), their running
  // transfers included, at once.
  void set_limit(const std::vector<TaskId>& ids, int64_t bytes_per_second);

  void set_options(const EngineOptions& options);

  // Called on any thread after something changed; changes_since() says what.
  int watch(std::function<void()> callback);
  void unwatch(int watcher);
  EngineChanges changes_since(uint64_t revision) const;
  uint64_t revision() const;
  // Raised by every change but the progress of transfers (bytes, speed): what
  // the saved lists need to follow soon.
  uint64_t state_revision() const;
  // Called on the engine's thread when a run ends, and after each task that arrived.
  void on_run_finished(std::function<void(const RunSummary&)> callback);
  void on_arrival(std::function<void(const Task&)> callback);

  // True once nothing is active or queued, or false when `timeout` passed.
  bool wait_idle(std::chrono::milliseconds timeout);
  // Ends every transfer at once, keeping the tasks as they were (an active
  // task is still active in the saved lists, so the next start resumes it),
  // and joins every thread. Calls after it change the lists but start nothing.
  void shutdown();

 private:
  struct Running;
  using Clock = std::chrono::steady_clock;

  std::vector<Task>& list_of(TaskList list) { return list == TaskList::download ? downloads_ : completed_; }
  Task* find_locked(TaskId id, TaskList* list = nullptr);
  // Task fields changed; `progress`: only its bytes or speed.
  void mark(Task& task, bool progress = false);
  void mark_rows(TaskList list);
  void wake();
  void notify();

  void loop();
  void reap_locked(std::vector<std::unique_ptr<Running>>& finished);
  void apply_outcome_locked(Running& run, const TryOutcome& outcome);
  void start_due_locked(Clock::time_point now);
  void launch_locked(Task& task);
  void sample_locked(Clock::time_point now);
  void stop_running_locked(TaskId id);
  void pause_locked(Task& task);
  // Applies `change` to the download tasks `ids` names (all of them when
  // null) that `applies` accepts, then tells the watchers.
  void change_tasks(const std::vector<TaskId>* ids, bool (*applies)(const Task&),
                    const std::function<void(Task&)>& change);
  std::optional<RunSummary> check_run_end_locked();
  void delete_try_files(Running& run);
  int64_t retry_wait_ms(const Task& task, const TryOutcome& outcome) const;

  const TaskWork work_;
  net::RateLimiter* const shared_limit_;
  mutable std::mutex mutex_;
  EngineOptions options_;
  std::vector<Task> downloads_;
  std::vector<Task> completed_;
  TaskId next_id_ = 1;
  std::map<TaskId, std::unique_ptr<Running>> running_;
  std::map<TaskId, Clock::time_point> retry_due_;
  std::unordered_set<TaskId> resolve_again_;
  struct Deletion {
    Task task;
    TaskList list;
  };
  std::vector<Deletion> deletions_;
  HostSlots slots_;

  uint64_t revision_ = 0;
  uint64_t state_revision_ = 0;
  uint64_t notified_revision_ = 0;
  uint64_t rows_revision_[2] = {0, 0};
  bool run_on_ = false;
  RunSummary run_;
  std::unordered_set<TaskId> run_members_;

  std::condition_variable wake_;
  std::condition_variable idle_;
  bool ending_ = false;
  // Something changed since the loop last looked: a wake while the loop runs
  // its callbacks, unlocked, is not lost.
  bool woken_ = false;
  bool shut_down_ = false;
  std::thread thread_;

  std::mutex watchers_mutex_;
  std::vector<std::pair<int, std::function<void()>>> watchers_;
  int next_watcher_ = 1;
  std::function<void(const RunSummary&)> run_finished_;
  std::function<void(const Task&)> arrived_;
  std::vector<Task> arrivals_;  // to be told of, outside the lock
};

}  // namespace quarrow::download
