#include "core/download/list_store.h"

#include "core/download/list_format.h"
#include "core/download/task_rows.h"
#include "core/text/text_search.h"

namespace quarrow::download {
namespace {

const Text& section() {
  static const Text s = "超级列表框"_t;
  return s;
}
const Text& key_of(TaskList list) {
  static const Text downloads = "超级列表框_下载列表"_t, completed = "超级列表框_下载完成"_t;
  return list == TaskList::download ? downloads : completed;
}

// Rows that came, went or changed state are saved after a short pause; the
// bytes of transfers under way much less often (the partial files' records
// hold what matters of them).
constexpr std::chrono::milliseconds kStateDelay{2000};
constexpr std::chrono::milliseconds kProgressDelay{30000};

Text encoded(const std::vector<Task>& tasks, TaskList list) {
  ListRows rows;
  rows.reserve(tasks.size());
  for (const Task& t : tasks) rows.push_back(saved_cells(t, list));
  return encode_list(rows);
}

// A row is a task when it names a file or where to fetch one: every row the
// program saves does, and one cut short keeps what it has.
bool readable(const Task& task) {
  return !util::trim(task.name).empty() || !util::trim(task.link).empty() || !util::trim(task.direct).empty();
}

std::vector<Task> loaded(TaskList list, int& unreadable) {
  std::vector<Task> tasks;
  for (const std::vector<Text>& cells : decode_list(config::config_read(section(), key_of(list)))) {
    Task task = task_from_cells(cells, list);
    if (readable(task)) tasks.push_back(std::move(task));
    else ++unreadable;
  }
  return tasks;
}

}  // namespace

LoadedLists load_lists() {
  LoadedLists lists;
  lists.downloads = loaded(TaskList::download, lists.unreadable);
  lists.completed = loaded(TaskList::completed, lists.unreadable);
  return lists;
}

config::WriteResult save_lists(const DownloadEngine& engine) {
  return config::config_apply(
      {{section(), key_of(TaskList::download), encoded(engine.tasks(TaskList::download), TaskList::download)},
       {section(), key_of(TaskList::completed), encoded(engine.tasks(TaskList::completed), TaskList::completed)}});
}

ListSaver::ListSaver(DownloadEngine& engine, Written on_written)
    : engine_(engine), on_written_(std::move(on_written)) {
  saved_revision_ = engine_.revision();
  saved_state_revision_ = engine_.state_revision();
  thread_ = std::thread([this] { loop(); });
  watcher_ = engine_.watch([this] { changed(); });
}

ListSaver::~ListSaver() {
  engine_.unwatch(watcher_);
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
  flush();
}

void ListSaver::changed() {
  const uint64_t state = engine_.state_revision(), any = engine_.revision();
  std::lock_guard lock(mutex_);
  if (state > saved_state_revision_) schedule_locked(kStateDelay);
  else if (any > saved_revision_) schedule_locked(kProgressDelay);
}

void ListSaver::schedule(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  schedule_locked(delay);
}

void ListSaver::schedule_locked(std::chrono::milliseconds delay) {
  // A pending write comes no later than it was due; a change of state brings it forward.
  const Clock::time_point due = Clock::now() + delay;
  if (due_ && *due_ <= due) return;
  due_ = due;
  wake_.notify_all();
}

void ListSaver::flush() {
  {
    std::lock_guard lock(mutex_);
    if (!due_) return;
    due_.reset();
  }
  std::lock_guard write(write_mutex_);
  const uint64_t state = engine_.state_revision(), any = engine_.revision();
  config::WriteResult result = save_lists(engine_);
  {
    std::lock_guard lock(mutex_);
    last_ = result;
    if (result) {  // a failed one is tried again at the next change
      saved_state_revision_ = state;
      saved_revision_ = any;
    }
  }
  if (on_written_) on_written_(result);
}

void ListSaver::save_soon() { schedule(kStateDelay); }

config::WriteResult ListSaver::last_result() const {
  std::lock_guard lock(mutex_);
  return last_;
}

void ListSaver::loop() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!due_) {
      wake_.wait(lock);
      continue;
    }
    if (wake_.wait_until(lock, *due_) == std::cv_status::no_timeout) continue;  // woken: look again
    if (!due_ || Clock::now() < *due_) continue;
    lock.unlock();
    flush();
    lock.lock();
  }
}

}  // namespace quarrow::download
