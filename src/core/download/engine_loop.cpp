// The engine's own thread: it starts queued tasks while places are free,
// reaps the tries that ended, schedules retries, and samples the progress of
// the transfers ten times a second.
#include <algorithm>
#include <ctime>

#include "core/download/engine.h"
#include "core/download/engine_running.h"
#include "core/download/local_files.h"

namespace quarrow::download {
namespace {

// While any try runs, the loop wakes every 100 ms, so sample_locked refreshes progress ten times a
// second.
constexpr auto kTick = std::chrono::milliseconds(100);
// Samples older than this are dropped, but at least two are kept. Speed is therefore the average
// over about the last two seconds: 4,000,000 more bytes over 2000 ms gives 2,000,000 B/s.
constexpr auto kSpeedWindow = std::chrono::milliseconds(2000);

// Both kinds move the task to the completed list. already_there also gives it a reason that says
// it was skipped.
bool finished_ok(TryOutcome::Kind kind) {
  return kind == TryOutcome::Kind::arrived || kind == TryOutcome::Kind::already_there;
}

}  // namespace

// Each pass first does the locked work: reap, start, sample, take the queued deletions and
// arrivals, copy the callbacks and check for a run's end. It then unlocks to delete files, notify
// the watchers and call the callbacks, so none of those runs under mutex_ and any of them may call
// back into the engine.
void DownloadEngine::loop() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    // woken_ is cleared at the start of the pass. Any wake after this point, including one made
    // during the unlocked callbacks, makes the wait predicate true and starts another pass.
    woken_ = false;
    const Clock::time_point now = Clock::now();
    std::vector<std::unique_ptr<Running>> finished;
    reap_locked(finished);
    start_due_locked(now);
    sample_locked(now);
    std::vector<Deletion> deletions;
    deletions.swap(deletions_);
    std::vector<Task> arrivals;
    arrivals.swap(arrivals_);
    const auto arrived = arrived_;
    const auto run_finished = run_finished_;
    std::optional<RunSummary> ended = check_run_end_locked();
    // Watchers are told only when the revision moved since the last pass told them, so a quiet
    // tick sends nothing.
    const bool changed = revision_ != notified_revision_;
    notified_revision_ = revision_;
    // Ticks while transfers run; otherwise the next retry, or nothing, wakes it.
    std::optional<Clock::time_point> next;
    // With no try running and no retry due, next stays empty and the loop sleeps until a wake.
    if (!running_.empty()) next = now + kTick;
    for (const auto& [id, due] : retry_due_) next = next ? std::min(*next, due) : due;

    lock.unlock();
    // Reap already joined these threads, so nothing still writes the files being deleted.
    for (auto& run : finished)
      if (run->removed && run->delete_files) delete_try_files(*run);
    for (const Deletion& d : deletions) delete_task_files(d.task, d.list);
    // Clearing the list destroys the Running records and their contexts outside the lock.
    finished.clear();
    if (changed) notify();
    if (arrived)
      for (const Task& t : arrivals) arrived(t);
    if (ended && run_finished) run_finished(*ended);
    lock.lock();

    if (ending_) break;
    // Lets wait_idle look at the lists again after every pass.
    idle_.notify_all();
    // Deletions queued while the lock was off are handled at once, without waiting for a wake.
    if (!deletions_.empty()) continue;
    const auto woken = [this] { return woken_ || ending_; };
    if (next) wake_.wait_until(lock, std::max(*next, now + std::chrono::milliseconds(1)), woken);
    else wake_.wait(lock, woken);
  }
}

// A try is reaped only after its thread set finished, which is the thread's last locked step, so
// the join returns quickly. The record moves to `finished` so that it is destroyed, and its files
// are deleted, outside the lock.
void DownloadEngine::reap_locked(std::vector<std::unique_ptr<Running>>& finished) {
  for (auto it = running_.begin(); it != running_.end();) {
    Running& run = *it->second;
    if (!run.finished) {
      ++it;
      continue;
    }
    if (run.thread.joinable()) run.thread.join();
    run.context->release_connections();
    // A removed task has no row left to update, so its outcome is dropped.
    if (!run.removed) apply_outcome_locked(run, run.outcome);
    finished.push_back(std::move(it->second));
    it = running_.erase(it);
  }
}

// Copies what the try found back into the task: the file name and folder, a freshly resolved
// direct URL with its time, the size and the bytes done. It then moves the task to the completed
// list, leaves it paused, schedules a retry or fails it. A task that is gone, or no longer in the
// download list, is left alone.
void DownloadEngine::apply_outcome_locked(Running& run, const TryOutcome& outcome) {
  TaskList list;
  Task* task = find_locked(run.context->task().id, &list);
  if (!task || list != TaskList::download) return;
  if (auto file = run.context->file()) std::tie(task->name, task->folder) = *file;
  const Text direct = run.context->direct();
  if (!direct.empty() && !task->link.empty()) {  // the try resolved the link: a fresh URL
    task->direct = direct;
    task->direct_at = static_cast<int64_t>(std::time(nullptr));
  }
  if (run.context->total() >= 0) task->size = run.context->total();
  task->done = std::max<int64_t>(run.context->done(), 0);
  task->speed = 0;
  task->retry_in = 0;
  // The try was launched with the resolve-again flag, so the flag is used up whatever the outcome.
  resolve_again_.erase(task->id);

  if (finished_ok(outcome.kind)) {
    Task done = std::move(*task);
    downloads_.erase(std::find_if(downloads_.begin(), downloads_.end(), [&](const Task& t) { return t.id == done.id; }));
    done.state = TaskState::done;
    done.reason = outcome.kind == TryOutcome::Kind::already_there ? "已存在，跳过"_t : Text();
    // An unknown size (negative) leaves done as it was.
    if (done.size >= 0) done.done = done.size;
    done.finished_at = static_cast<int64_t>(std::time(nullptr));
    ++run_.arrived;
    run_.saved.push_back(local_path_of(done));
    arrivals_.push_back(done);
    // The arrival goes in at the front, and renumbering from 1 makes the newest completed task
    // number 1.
    completed_.insert(completed_.begin(), std::move(done));
    for (size_t i = 0; i < completed_.size(); ++i) completed_[i].number = static_cast<int>(i) + 1;
    mark_rows(TaskList::download);
    mark_rows(TaskList::completed);
    return;
  }
  mark(*task);
  // A pause set the state already, and a start since then stands.
  if (run.paused) return;
  if (outcome.kind == TryOutcome::Kind::stopped) {
    // When the engine is ending, the task keeps its active state, so the saved lists resume it at
    // the next start.
    if (!ending_) task->state = TaskState::paused;  // the program going keeps it as it was
    return;
  }
  task->reason = outcome.reason;
  task->failure = outcome.failure;
  // tries was counted at launch. With max_tries 5, a transient failure of the fifth try fails the
  // task.
  if (outcome.kind == TryOutcome::Kind::transient && task->tries < options_.max_tries) {
    const int64_t wait = retry_wait_ms(*task, outcome);
    task->state = TaskState::retrying;
    // The countdown is shown in whole seconds, rounded up: 1500 ms shows as 2.
    task->retry_in = static_cast<int>((wait + 999) / 1000);
    retry_due_[task->id] = Clock::now() + std::chrono::milliseconds(wait);
    if (outcome.resolve_again) {
      resolve_again_.insert(task->id);
      task->direct_at = 0;  // never tried first again
    }
    return;
  }
  task->state = TaskState::failed;
  // The failure is recorded for the run's summary.
  run_.failures.push_back({task->id, task->name, task->reason});
}

// A server's Retry-After is capped at max_retry_after_s. Otherwise the delay is taken by tries−1,
// and the last one repeats. With {1000,2000,4000,8000}, tries 1 waits 1000 ms, tries 2 waits 2000
// ms, and tries 6 uses index min(5,3)=3 and waits 8000 ms. An empty list retries at once.
int64_t DownloadEngine::retry_wait_ms(const Task& task, const TryOutcome& outcome) const {
  if (outcome.retry_after_s >= 0) return int64_t{std::min(outcome.retry_after_s, options_.max_retry_after_s)} * 1000;
  const std::vector<int>& delays = options_.retry_delays_ms;
  if (delays.empty()) return 0;
  const size_t at = std::min<size_t>(std::max(task.tries, 1) - 1, delays.size() - 1);
  return delays[at];
}

void DownloadEngine::start_due_locked(Clock::time_point now) {
  for (auto it = retry_due_.begin(); it != retry_due_.end();) {
    Task* task = find_locked(it->first);
    // An entry is dropped when its task was removed, paused or started meanwhile.
    if (!task || task->state != TaskState::retrying) {
      it = retry_due_.erase(it);
      continue;
    }
    if (it->second > now) {
      const int left = static_cast<int>(
          (std::chrono::duration_cast<std::chrono::milliseconds>(it->second - now).count() + 999) / 1000);
      if (left != task->retry_in) {
        task->retry_in = left;
        // This is marked as progress, since the countdown alone need not reach the saved lists.
        mark(*task, true);
      }
      ++it;
      continue;
    }
    task->state = TaskState::waiting;
    task->retry_in = 0;
    mark(*task);
    it = retry_due_.erase(it);
  }
  // After shutdown no new try starts, but due retries still turn to waiting.
  if (shut_down_) return;
  // A try ended by a pause stays in running_ until it is reaped, so it holds its place until then.
  // With jobs 3 and 2 running, one task starts.
  int places = options_.jobs - static_cast<int>(running_.size());
  // Tasks start in the download list's order, so move() decides which start first.
  for (Task& task : downloads_) {
    if (places <= 0) break;
    if (task.state != TaskState::waiting || running_.count(task.id)) continue;
    launch_locked(task);
    --places;
  }
}

void DownloadEngine::launch_locked(Task& task) {
  if (task.folder.empty() && !options_.default_folder.empty()) task.folder = options_.default_folder;
  ++task.tries;
  task.state = TaskState::resolving;
  run_members_.insert(task.id);
  mark(task);
  auto run = std::make_unique<Running>();
  run->context = std::make_unique<TaskContext>(task, options_, slots_, resolve_again_.count(task.id) > 0,
                                                shared_limit_);
  Running* raw = run.get();
  // The thread keeps a raw pointer. The record stays in running_ until reap joins the thread, so
  // the pointer outlives its every use.
  run->thread = std::thread([this, raw] {
    TryOutcome outcome;
    try {
      outcome = work_(*raw->context);
    } catch (const std::exception& e) {
      outcome = {TryOutcome::Kind::permanent, Text::from_utf8(e.what())};
    }
    raw->context->release_connections();
    {
      std::lock_guard lock(mutex_);
      // The outcome is written before finished is set, and both happen under the lock, so reap
      // reads a complete outcome.
      raw->outcome = std::move(outcome);
      raw->finished = true;
      woken_ = true;
    }
    // Not wake(), which takes the lock: the loop may hold it while it joins this thread.
    wake_.notify_all();
  });
  running_.emplace(task.id, std::move(run));
}

void DownloadEngine::sample_locked(Clock::time_point now) {
  for (auto& [id, run] : running_) {
    Task* task = find_locked(id);
    // A paused try is skipped, so its context cannot overwrite the paused state that pause already
    // set.
    if (!task || run->paused) continue;
    const TaskContext& c = *run->context;
    bool changed = false;
    auto set = [&changed](auto& field, auto value) {
      if (field == value) return;
      field = value;
      changed = true;
    };
    // Once the try has finished, the outcome alone decides the final state.
    if (!run->finished) set(task->state, c.state());
    if (c.total() >= 0) set(task->size, c.total());
    set(task->done, std::max<int64_t>(c.done(), 0));
    if (auto file = c.file(); file && (file->first != task->name || file->second != task->folder)) {
      std::tie(task->name, task->folder) = *file;
      changed = true;
    }
    run->samples.emplace_back(now, task->done);
    while (run->samples.size() > 2 && now - run->samples.front().first > kSpeedWindow) run->samples.pop_front();
    const auto& [then, bytes] = run->samples.front();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count();
    // Speed needs samples at least 200 ms apart. With 500,000 bytes more over 1000 ms it is
    // 500,000 B/s, and outside downloading it is 0.
    if (task->state == TaskState::downloading && ms >= 200)
      set(task->speed, std::max<int64_t>(0, (task->done - bytes) * 1000 / ms));
    else if (task->state != TaskState::downloading)
      set(task->speed, int64_t{0});
    if (changed) mark(*task, true);
  }
}

// This only asks the try to cancel. The thread ends by itself, and reap applies the outcome on a
// later pass.
void DownloadEngine::stop_running_locked(TaskId id) {
  auto it = running_.find(id);
  if (it != running_.end()) it->second->context->request_cancel();
}

// The first pass that finds anything active starts a run: it resets the summary and records the
// members. The first pass that finds nothing active ends the run and returns its summary once.
// Both raise the revision.
std::optional<RunSummary> DownloadEngine::check_run_end_locked() {
  const bool active = !running_.empty() || std::any_of(downloads_.begin(), downloads_.end(),
                                                        [](const Task& t) { return is_active(t.state); });
  if (active) {
    if (!run_on_) {
      run_on_ = true;
      run_ = {};
      run_members_.clear();
      for (const Task& t : downloads_)
        if (is_active(t.state)) run_members_.insert(t.id);
      ++revision_;
    }
    return std::nullopt;
  }
  if (!run_on_) return std::nullopt;
  run_on_ = false;
  ++revision_;
  return run_;
}

void DownloadEngine::delete_try_files(Running& run) {
  // The try may have settled on another name or folder, and that is where its partial file lies.
  Task task = run.context->task();
  if (auto file = run.context->file()) std::tie(task.name, task.folder) = *file;
  delete_task_files(task, TaskList::download);
}

}  // namespace quarrow::download
