/*
 * Runs the download and completed task lists under one mutex, with a background thread (loop) that
 * the constructor starts and shutdown joins. Each command changes tasks under the lock, gives them
 * new revisions, and then wakes the loop and calls the watchers with the lock released. Revisions
 * let a view fetch only what changed: each task carries the revision of its last change, each list
 * has one for changes to its rows or order, and state_revision_ skips progress-only changes. A
 * task with a try under way has an entry in running_; pausing or removing it flags that entry and
 * cancels the try rather than ending it here.
 */
#include "core/download/engine.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/download/engine_running.h"
#include "core/download/local_files.h"

namespace quarrow::download {

// slots_ is sized from options_, so options_ must already hold its clamped value. The thread
// starts last, once every member is built.
DownloadEngine::DownloadEngine(TaskWork work, EngineOptions options, net::RateLimiter* shared_limit)
    : work_(std::move(work)), shared_limit_(shared_limit), options_(clamped(std::move(options))),
      slots_(options_.host_connections) {
  thread_ = std::thread([this] { loop(); });
}

// The loop thread and every try must be joined before the members go.
DownloadEngine::~DownloadEngine() { shutdown(); }

// Callers get a copy, taken under the lock, that later changes do not touch.
std::vector<Task> DownloadEngine::tasks(TaskList list) const {
  std::lock_guard lock(mutex_);
  return list == TaskList::download ? downloads_ : completed_;
}

std::optional<Task> DownloadEngine::find(TaskId id) const {
  std::lock_guard lock(mutex_);
  // The const_cast only reuses the lookup; the task is copied out, not changed.
  Task* task = const_cast<DownloadEngine*>(this)->find_locked(id);
  if (!task) return std::nullopt;
  return *task;
}

int DownloadEngine::count(TaskList list) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>((list == TaskList::download ? downloads_ : completed_).size());
}

EngineOptions DownloadEngine::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

EngineStats DownloadEngine::stats() const {
  std::lock_guard lock(mutex_);
  EngineStats s;
  for (const Task& t : downloads_) {
    if (t.state == TaskState::waiting) ++s.waiting;
    else if (is_active(t.state)) ++s.active;
    else if (t.state == TaskState::failed) ++s.failed;
    // Speed is summed over every download task, whatever its state.
    s.speed += t.speed;
  }
  s.running = s.active + s.waiting > 0;
  s.tries = static_cast<int>(running_.size());
  s.run_done = run_.arrived;
  s.run_total = static_cast<int>(run_members_.size());
  return s;
}

// Downloads are searched first, then completed; `list`, when given, says which of the two held the
// task.
Task* DownloadEngine::find_locked(TaskId id, TaskList* list) {
  for (TaskList l : {TaskList::download, TaskList::completed}) {
    std::vector<Task>& tasks = list_of(l);
    auto it = std::find_if(tasks.begin(), tasks.end(), [id](const Task& t) { return t.id == id; });
    if (it == tasks.end()) continue;
    if (list) *list = l;
    return &*it;
  }
  return nullptr;
}

// Every change takes a new revision. Progress-only changes leave state_revision_ behind, so a
// watcher of it skips speed and byte updates.
void DownloadEngine::mark(Task& task, bool progress) {
  task.revision = ++revision_;
  if (!progress) state_revision_ = revision_;
}

void DownloadEngine::mark_rows(TaskList list) {
  // A change to the rows is also a state change.
  rows_revision_[list == TaskList::download ? 0 : 1] = state_revision_ = ++revision_;
}

void DownloadEngine::wake() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex so that a loop between checking it and waiting cannot miss
    // the wake.
    woken_ = true;
  }
  wake_.notify_all();
}

void DownloadEngine::notify() {
  // Callbacks are copied and then called outside watchers_mutex_, so a callback may call watch or
  // unwatch without deadlocking.
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(watchers_mutex_);
    for (auto& [id, callback] : watchers_) callbacks.push_back(callback);
  }
  for (auto& callback : callbacks) callback();
}

TaskId DownloadEngine::add(Task task) {
  TaskId id;
  {
    std::lock_guard lock(mutex_);
    task.id = id = next_id_++;
    // A 1-based position at the time of adding; later moves do not renumber it here.
    task.number = static_cast<int>(downloads_.size()) + 1;
    // After shutdown, new tasks stay paused, since no loop is left to run them.
    task.state = options_.start_when_added && !shut_down_ ? TaskState::waiting : TaskState::paused;
    task.tries = 0;
    task.speed = 0;
    downloads_.push_back(std::move(task));
    mark_rows(TaskList::download);
  }
  wake();
  notify();
  return id;
}

void DownloadEngine::restore(std::vector<Task> downloads, std::vector<Task> completed) {
  {
    std::lock_guard lock(mutex_);
    for (Task& t : downloads) {
      t.id = next_id_++;
      t.speed = 0;
      t.retry_in = 0;
      // What was under way when the lists were saved goes on now.
      if (is_active(t.state)) t.state = TaskState::waiting;
      // A task marked done but still in the download list comes back paused, so it is not started
      // again by itself.
      if (t.state == TaskState::done) t.state = TaskState::paused;
      downloads_.push_back(std::move(t));
    }
    for (Task& t : completed) {
      t.id = next_id_++;
      t.state = TaskState::done;
      completed_.push_back(std::move(t));
    }
    mark_rows(TaskList::download);
    mark_rows(TaskList::completed);
  }
  wake();
  notify();
}

namespace {
// The ids a command names, looked up in constant time (a thousand selected tasks of ten thousand).
class IdSet {
 public:
  explicit IdSet(const std::vector<TaskId>& ids) : ids_(ids.begin(), ids.end()) {}
  bool has(TaskId id) const { return ids_.count(id) > 0; }

 private:
  std::unordered_set<TaskId> ids_;
};
}  // namespace

void DownloadEngine::change_tasks(const std::vector<TaskId>* ids, bool (*applies)(const Task&),
                                  const std::function<void(Task&)>& change) {
  {
    // The set is built before the lock is taken. A null `ids` applies the change to every download
    // task that passes `applies`; completed tasks are never touched.
    const IdSet chosen(ids ? *ids : std::vector<TaskId>{});
    std::lock_guard lock(mutex_);
    for (Task& t : downloads_) {
      if ((ids && !chosen.has(t.id)) || !applies(t)) continue;
      change(t);
      mark(t);
    }
  }
  wake();
  notify();
}

namespace {
bool not_active(const Task& t) { return !is_active(t.state); }
bool active(const Task& t) { return is_active(t.state); }
bool failed(const Task& t) { return t.state == TaskState::failed; }
bool paused(const Task& t) { return t.state == TaskState::paused; }

// Queued again as a fresh start: its tries and its last failure forgotten.
void queue_again(Task& t) {
  t.state = TaskState::waiting;
  t.tries = 0;
  t.reason.clear();
  t.failure = FailureKind::none;
}
}  // namespace

void DownloadEngine::pause_locked(Task& t) {
  // The try is flagged as paused so that its end is taken as a pause and not as a failure. Any
  // retry already scheduled is dropped.
  stop_running_locked(t.id);
  if (auto it = running_.find(t.id); it != running_.end()) it->second->paused = true;
  retry_due_.erase(t.id);
  t.state = TaskState::paused;
  t.speed = 0;
  t.retry_in = 0;
  run_.paused = true;
}

void DownloadEngine::start(const std::vector<TaskId>& ids) { change_tasks(&ids, not_active, queue_again); }
void DownloadEngine::pause(const std::vector<TaskId>& ids) {
  change_tasks(&ids, active, [this](Task& t) { pause_locked(t); });
}
void DownloadEngine::retry(const std::vector<TaskId>& ids) { change_tasks(&ids, failed, queue_again); }
void DownloadEngine::start_all() { change_tasks(nullptr, paused, queue_again); }
void DownloadEngine::pause_all() {
  change_tasks(nullptr, active, [this](Task& t) { pause_locked(t); });
}
void DownloadEngine::retry_failed() { change_tasks(nullptr, failed, queue_again); }

std::vector<Task> DownloadEngine::remove(const std::vector<TaskId>& ids, bool delete_files) {
  std::vector<Task> removed;
  {
    const IdSet chosen(ids);
    std::lock_guard lock(mutex_);
    for (TaskList list : {TaskList::download, TaskList::completed}) {
      std::vector<Task>& tasks = list_of(list);
      // The stable partition keeps the order of the tasks that stay. The chosen ones move to the
      // end, are moved out into `removed`, and are then erased.
      auto keep = std::stable_partition(tasks.begin(), tasks.end(), [&](const Task& t) { return !chosen.has(t.id); });
      if (keep == tasks.end()) continue;
      for (auto it = keep; it != tasks.end(); ++it) {
        auto running = running_.find(it->id);
        if (running != running_.end()) {
          // The try ends first; its files go once it has.
          running->second->removed = true;
          running->second->delete_files = delete_files;
          stop_running_locked(it->id);
        } else if (delete_files) {
          // Files of a task with no try are queued. wait_idle counts this queue, and shutdown
          // deletes whatever is still in it.
          deletions_.push_back({*it, list});
        }
        retry_due_.erase(it->id);
        removed.push_back(std::move(*it));
      }
      tasks.erase(keep, tasks.end());
      mark_rows(list);
    }
  }
  wake();
  notify();
  return removed;
}

void DownloadEngine::move(const std::vector<TaskId>& ids, Move where) {
  {
    std::lock_guard lock(mutex_);
    std::vector<Task>& tasks = downloads_;
    const IdSet set(ids);
    auto chosen = [&](const Task& t) { return set.has(t.id); };
    switch (where) {
      case Move::top:
        std::stable_partition(tasks.begin(), tasks.end(), chosen);
        break;
      case Move::bottom:
        std::stable_partition(tasks.begin(), tasks.end(), [&](const Task& t) { return !chosen(t); });
        break;
      case Move::up:
        // Each chosen task passes the unchosen one above it; a block moves as one.
        for (size_t i = 1; i < tasks.size(); ++i)
          if (chosen(tasks[i]) && !chosen(tasks[i - 1])) std::swap(tasks[i], tasks[i - 1]);
        break;
      case Move::down:
        // The mirror of up, walked from the bottom so that a chosen block moves down by one.
        for (size_t i = tasks.size(); i-- > 1;)
          if (chosen(tasks[i - 1]) && !chosen(tasks[i])) std::swap(tasks[i], tasks[i - 1]);
        break;
    }
    mark_rows(TaskList::download);
  }
  wake();
  notify();
}

void DownloadEngine::set_limit(const std::vector<TaskId>& ids, int64_t bytes_per_second) {
  {
    const IdSet chosen(ids);
    std::lock_guard lock(mutex_);
    for (Task& t : downloads_) {
      if (!chosen.has(t.id)) continue;
      t.limit = std::clamp<int64_t>(bytes_per_second, 0, net::kMaxRate);
      mark(t);
      // A running try takes the new limit at once. The loop is not woken because nothing needs
      // rescheduling.
      if (auto run = running_.find(t.id); run != running_.end()) run->second->context->set_task_limit(t.limit);
    }
  }
  notify();
}

void DownloadEngine::set_options(const EngineOptions& options) {
  {
    std::lock_guard lock(mutex_);
    // Lowering host_connections only caps new connections through slots_; nothing here ends the
    // ones already open.
    options_ = clamped(options);
    slots_.set_limit(options_.host_connections);
  }
  wake();
}

int DownloadEngine::watch(std::function<void()> callback) {
  std::lock_guard lock(watchers_mutex_);
  watchers_.emplace_back(next_watcher_, std::move(callback));
  // Ids only grow, so an id passed to unwatch never names a later watcher.
  return next_watcher_++;
}

void DownloadEngine::unwatch(int watcher) {
  std::lock_guard lock(watchers_mutex_);
  std::erase_if(watchers_, [watcher](const auto& w) { return w.first == watcher; });
}

void DownloadEngine::on_run_finished(std::function<void(const RunSummary&)> callback) {
  std::lock_guard lock(mutex_);
  run_finished_ = std::move(callback);
}

void DownloadEngine::on_arrival(std::function<void(const Task&)> callback) {
  std::lock_guard lock(mutex_);
  arrived_ = std::move(callback);
}

EngineChanges DownloadEngine::changes_since(uint64_t revision) const {
  std::lock_guard lock(mutex_);
  EngineChanges changes;
  changes.revision = revision_;
  // A view passes back the revision it last got and receives the tasks changed since then, plus
  // whether either list's rows must be rebuilt.
  for (int list : {0, 1}) changes.rows_changed[list] = rows_revision_[list] > revision;
  for (const std::vector<Task>* tasks : {&downloads_, &completed_})
    for (const Task& t : *tasks)
      if (t.revision > revision) changes.tasks.push_back(t);
  return changes;
}

uint64_t DownloadEngine::revision() const {
  std::lock_guard lock(mutex_);
  return revision_;
}

uint64_t DownloadEngine::state_revision() const {
  std::lock_guard lock(mutex_);
  return state_revision_;
}

bool DownloadEngine::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Returns false on timeout. Idle means that no try is running, no deletion is queued and no
  // download task is in an active state.
  return idle_.wait_for(lock, timeout, [this] {
    if (!running_.empty() || !deletions_.empty()) return false;
    return std::none_of(downloads_.begin(), downloads_.end(), [](const Task& t) { return is_active(t.state); });
  });
}

void DownloadEngine::shutdown() {
  {
    std::lock_guard lock(mutex_);
    // A second call, including the one from the destructor, returns at once.
    if (shut_down_) return;
    shut_down_ = true;
    ending_ = true;
    for (auto& [id, run] : running_) run->context->request_cancel();
  }
  wake();
  if (thread_.joinable()) thread_.join();
  // The loop has ended; the tries it left end at once, their tasks as they were.
  std::map<TaskId, std::unique_ptr<Running>> left;
  {
    std::lock_guard lock(mutex_);
    // running_ is taken out before the tries are joined, so that they are joined without holding
    // the mutex.
    left.swap(running_);
  }
  for (auto& [id, run] : left) {
    if (run->thread.joinable()) run->thread.join();
    std::lock_guard lock(mutex_);
    if (run->removed) {
      if (run->delete_files) delete_try_files(*run);
      continue;
    }
    if (Task* t = find_locked(id)) {
      t->speed = 0;
      if (auto file = run->context->file()) std::tie(t->name, t->folder) = *file;
      // The done count is replaced only when the try reports bytes, so a try that wrote nothing
      // keeps the earlier count.
      if (run->context->done() > 0) t->done = run->context->done();
      // Only a try whose file arrived, or was found already there, completes its task. Any other
      // try leaves the task in the state it had.
      if (run->outcome.kind == TryOutcome::Kind::arrived || run->outcome.kind == TryOutcome::Kind::already_there)
        apply_outcome_locked(*run, run->outcome);
    }
  }
  std::vector<Deletion> deletions;
  {
    std::lock_guard lock(mutex_);
    deletions.swap(deletions_);
  }
  // Deletions queued by remove and not yet carried out run last, after every try has ended.
  for (const Deletion& d : deletions) delete_task_files(d.task, d.list);
}

}  // namespace quarrow::download
