#include "core/download/list_store.h"

#include "core/download/list_format.h"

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

// Row changes are saved after a short pause; cell changes (progress texts)
// much less often.
constexpr std::chrono::milliseconds kRowsDelay{300};
constexpr std::chrono::milliseconds kCellsDelay{3000};

Text encoded(const TaskQueue& queue, TaskList list) {
  ListRows rows;
  for (const QueuedTask& t : queue.tasks(list)) rows.emplace_back(t.cells.begin(), t.cells.end());
  return encode_list(rows);
}

}  // namespace

void load_lists(TaskQueue& queue) {
  for (TaskList list : {TaskList::download, TaskList::completed}) {
    std::vector<TaskRow> rows;
    for (const std::vector<Text>& cells : decode_list(config::config_read(section(), key_of(list)))) {
      TaskRow row;
      for (size_t c = 0; c < row.size() && c < cells.size(); ++c) row[c] = cells[c];
      rows.push_back(std::move(row));
    }
    queue.replace(list, rows);
  }
}

config::WriteResult save_lists(const TaskQueue& queue) {
  return config::config_apply({{section(), key_of(TaskList::download), encoded(queue, TaskList::download)},
                               {section(), key_of(TaskList::completed), encoded(queue, TaskList::completed)}});
}

ListSaver::ListSaver(TaskQueue& queue, Written on_written) : queue_(queue), on_written_(std::move(on_written)) {
  thread_ = std::thread([this] { loop(); });
  watcher_ = queue_.watch([this](TaskList, bool rows) { schedule(rows ? kRowsDelay : kCellsDelay); });
}

ListSaver::~ListSaver() {
  queue_.unwatch(watcher_);
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
  flush();
}

void ListSaver::schedule(std::chrono::milliseconds delay) {
  {
    std::lock_guard lock(mutex_);
    // A pending write comes no later than it was due; a row change brings it forward.
    const Clock::time_point due = Clock::now() + delay;
    if (due_ && *due_ <= due) return;
    due_ = due;
  }
  wake_.notify_all();
}

void ListSaver::flush() {
  {
    std::lock_guard lock(mutex_);
    if (!due_) return;
    due_.reset();
  }
  std::lock_guard write(write_mutex_);
  config::WriteResult result = save_lists(queue_);
  {
    std::lock_guard lock(mutex_);
    last_ = result;
  }
  if (on_written_) on_written_(result);
}

void ListSaver::save_soon() { schedule(kRowsDelay); }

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
