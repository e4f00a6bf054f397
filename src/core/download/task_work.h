// One try of one task, as the engine runs it on a thread of its own: what the
// try is given, what it reports on the way and what it comes to.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/download/engine_options.h"
#include "core/download/host_slots.h"
#include "core/download/task.h"
#include "core/net/rate_limiter.h"

namespace quarrow::download {

struct TryOutcome {
  enum class Kind {
    arrived,        // the file is whole in its folder
    already_there,  // a finished file of that name and size was there: nothing fetched
    stopped,        // the cancel flag ended it; the partial file stays
    transient,      // may work later: the engine tries again
    permanent,      // will not work by trying again
  };
  Kind kind = Kind::permanent;
  Text reason;             // in words, for the row
  FailureKind failure = FailureKind::none;
  int retry_after_s = -1;  // the server's Retry-After, when it gave one
  bool resolve_again = false;  // the direct URL went stale: the next try resolves the link afresh
};

// Given to a try; the engine reads what it reports while it runs.
class TaskContext {
 public:
  TaskContext(Task task, EngineOptions options, HostSlots& host_slots, bool resolve_again,
              net::RateLimiter* shared_limit = nullptr)
      : task_(std::move(task)), options_(std::move(options)), slots_(host_slots), resolve_again_(resolve_again),
        shared_limit_(shared_limit), task_limit_(task_.limit) {}

  // The task as it was when the try began.
  const Task& task() const { return task_; }
  const EngineOptions& options() const { return options_; }
  // The last try found the direct URL stale.
  bool resolve_again() const { return resolve_again_; }
  // Set when the try must end now: a pause, a removal, the program going.
  const std::atomic<bool>& cancel() const { return cancel_; }
  void request_cancel() { cancel_ = true; }

  // The rates every byte of the try is taken from: the task's own, then the
  // one every transfer of the program shares.
  std::vector<net::RateLimiter*> limits() { return {&task_limit_, shared_limit_}; }
  // The task's limit changed while it runs.
  void set_task_limit(int64_t bytes_per_second) { task_limit_.set_rate(bytes_per_second); }

  // Reports, cheap enough for every chunk.
  void set_state(TaskState state) { state_ = state; }
  void progress(int64_t total, int64_t done) {
    total_ = total;
    done_ = done;
  }
  // The file the try writes, once known (its name may become "NAME (1).EXT").
  void set_file(const Text& name, const Text& folder) {
    std::lock_guard lock(mutex_);
    file_ = {name, folder};
  }
  void set_direct(const Text& direct) {
    std::lock_guard lock(mutex_);
    direct_ = direct;
  }

  // Connections to a host while the transfer runs: see HostSlots.
  int acquire_connections(const Text& host, int wanted) {
    const int granted = slots_.acquire(host, wanted, cancel_);
    std::lock_guard lock(mutex_);
    held_host_ = host;
    held_ += granted;
    return granted;
  }
  void release_connections() {
    Text host;
    int held;
    {
      std::lock_guard lock(mutex_);
      host = held_host_;
      held = std::exchange(held_, 0);
    }
    if (held > 0) slots_.release(host, held);
  }

  // Read by the engine.
  TaskState state() const { return state_; }
  int64_t total() const { return total_; }
  int64_t done() const { return done_; }
  std::optional<std::pair<Text, Text>> file() const {
    std::lock_guard lock(mutex_);
    return file_;
  }
  Text direct() const {
    std::lock_guard lock(mutex_);
    return direct_;
  }

 private:
  const Task task_;
  const EngineOptions options_;
  HostSlots& slots_;
  const bool resolve_again_;
  net::RateLimiter* const shared_limit_;
  net::RateLimiter task_limit_;
  std::atomic<bool> cancel_{false};
  std::atomic<TaskState> state_{TaskState::resolving};
  std::atomic<int64_t> total_{-1};
  std::atomic<int64_t> done_{0};
  mutable std::mutex mutex_;
  std::optional<std::pair<Text, Text>> file_;
  Text direct_;
  Text held_host_;
  int held_ = 0;
};

// What the engine runs for each try.
using TaskWork = std::function<TryOutcome(TaskContext& context)>;

}  // namespace quarrow::download
